// Linked into the suites of the ThreadSanitizer build only. QProcess (Qt
// 6.4 on Linux) starts a child with clone(CLONE_VM | CLONE_VFORK), and
// clang 14's ThreadSanitizer cannot follow a child that shares its memory:
// its clone interceptor fails a CHECK (tsan_rtl.cpp:234) and kills the
// suite. ThreadSanitizer turns vfork() into fork() for the same reason;
// this does the same for such a clone, which Qt's child only uses to exec.
#include <cstdarg>
#include <sched.h>
#include <sys/types.h>

extern "C" int __interceptor_clone(int (*fn)(void *), void *stack, int flags, void *arg,
                                   int *parentTid, void *tls, pid_t *childTid);

// Overrides the runtime's clone, a weak alias of its interceptor.
extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    auto *parentTid = va_arg(rest, int *);
    auto *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
