// What the judging, the index comparison and the exact copy share: the
// entries' columns, a guarded connection, statements, fingerprints, threads.
#include "log/JudgeParts.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace tw::judging {

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

void runTogether(const std::vector<std::function<void()>> &parts, int spare, int most)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < parts.size();)
            parts[i]();
    };
    std::vector<std::thread> threads;
    const int cores = std::max(1, usableCores() - spare);
    const size_t count = std::min(parts.size(), size_t(most > 0 ? std::min(most, cores) : cores));
    for (size_t i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
}

void noResult(sqlite3_context *context)
{
    sqlite3_result_null(context);
}

std::unique_ptr<SqliteConnection> judgingConnection(const QString &copy, const Stopper &stop)
{
    // Each connection is one thread's alone: without SQLite's lock on it
    // every call of a row's column costs a mutex twice. Pages are read into
    // its small cache, not mapped: a mapped file counts in the memory the
    // program holds, all of it.
    auto c = std::make_unique<SqliteConnection>(copy, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX);
    guard(*c, stop);
    return c;
}

} // namespace tw::judging
