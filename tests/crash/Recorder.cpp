// The recorder: a library preloaded (LD_PRELOAD) into a process whose
// file-system calls are to be recorded. It stands in for the C library's
// calls that change files or make them durable, and while told to record
// (twcrash_begin) writes each call on a file under the recorded root to the
// trace: what the files held at the start, then every create, write (its
// offset and bytes), size change, sync, rename, link and removal, in the
// order they ran. SQLite's calls and Qt's pass through the same symbols as
// Tidewell's own, so one trace holds them all, in one order.
//
// Calls on the recorded files are run one at a time under a lock, each
// written to the trace before the next starts, so the trace's order is the
// order the file system saw. SQLite writes its shared-memory index (-shm)
// through mmap, which no call records: that file need not survive a power
// cut (SQLite rebuilds it from the write-ahead log), so the builder gives
// it no content. A shared, writable mapping of any other recorded file is
// written to the trace as unsupported, and the builder refuses the trace.
//
// Why a preloaded library and not an SQLite VFS: a VFS sees SQLite's own
// writes only, while Tidewell's steps around them (its working files
// renamed into place, folder syncs, Qt's removals) are plain C library
// calls; one stand-in for both gives them one order, with no change to the
// program. It is long (over 600 lines) because it stands in for each of
// some forty calls, each a few lines of the same form.
//
// Mutations, for proving the checker catches a missing sync: TW_CRASH_SKIP
// holds rules "dir:GLOB" or "file:GLOB", optionally "@N" for the Nth match
// only, separated by ';'. A sync of a folder or file whose name matches is
// not run and is written as skipped.
#include "TraceFormat.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/falloc.h>
#include <sys/sendfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using tw::crash::Rec;

namespace {

template <typename F>
F realCall(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Declares real_NAME with the type of the call itself, so arguments are checked against the true
// signature. As a function-local static it is looked up once, on first use, and its initialisation
// is thread-safe.
#define REAL(name) \
    static const auto real_##name = realCall<decltype(&::name)>(#name)

// One parsed rule of TW_CRASH_SKIP together with its running count of matches, which lasts from
// one twcrash_begin to the next.
struct SkipRule {
    bool folder = false;
    std::string glob;
    int nth = 0;      // 0: every match
    int seen = 0;
};

// All of the recorder's state. Apart from the atomic flag, the fields are changed with `mu` held.
// `root` is read before the lock is taken, which relies on twcrash_begin filling it in before it
// sets `recording`.
struct Recorder {
    std::mutex mu;
    std::atomic<bool> recording{false};
    std::string root;
    dev_t rootDevice = 0;
    int traceFd = -1;
    // Keyed by device and inode, so a descriptor leads to its file whatever the file is called by
    // now. A rename leaves the entry valid, and an inode number used again is given a fresh id by
    // newId.
    std::map<std::pair<dev_t, ino_t>, std::uint64_t> ids;
    std::map<std::uint64_t, std::string> names;   // the latest path of each
    std::map<std::uint64_t, bool> folders;
    std::uint64_t nextId = 1;
    std::vector<SkipRule> skips;
};

Recorder &rec()
{
    static Recorder *r = new Recorder;   // never destroyed: calls come until exit
    return *r;
}

// --- the trace -------------------------------------------------------------

struct Payload {
    std::string bytes;
    // Appends eight bytes, lowest first, whatever the machine's own byte order: 258 becomes 02 01
    // and six zero bytes.
    Payload &num(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(char((v >> (8 * i)) & 0xff));
        return *this;
    }
    // The length comes before the bytes, so file contents and names may hold zero bytes or
    // anything else without a terminator.
    Payload &text(const void *p, std::size_t n)
    {
        num(n);
        bytes.append(static_cast<const char *>(p), n);
        return *this;
    }
    Payload &text(const std::string &s) { return text(s.data(), s.size()); }
};

void writeAll(int fd, const char *p, std::size_t n)
{
    REAL(write);
    while (n > 0) {
        const ssize_t w = real_write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A return of zero counts as failure too; going round again on it could loop for ever.
        if (w <= 0)
            std::abort();   // a trace cut short would be read as a shorter command
        p += w;
        n -= std::size_t(w);
    }
}

// A record is one byte of kind, eight bytes of payload length, then the payload. A mark "ok" has a
// payload of 8 + 2 bytes, so its record is 19 bytes long. The record goes out in separate writes,
// so the caller must hold `mu` to keep two threads' records from mixing.
void emit(Recorder &r, Rec kind, const Payload &p)
{
    std::string head(1, char(kind));
    Payload len;
    len.num(p.bytes.size());
    head += len.bytes;
    writeAll(r.traceFd, head.data(), head.size());
    writeAll(r.traceFd, p.bytes.data(), p.bytes.size());
}

// --- paths -----------------------------------------------------------------

std::string normalized(const std::string &path)
{
    // Works on the text alone and does not look at the disk, so symbolic links stay as written:
    // "/a/./b/../c" gives "/a/c".
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        // When no slash is left, find gives npos, and the minimum turns that into the end of the
        // text, so the last part is taken like the others.
        const std::size_t j = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, j - i);
        // A ".." with nothing left to drop stays at the root, as the kernel treats "/..".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Turns the path of an "at" call into a normalized absolute one. The result is empty when the path
// is null or the base folder can't be found, and underRoot takes an empty path as not recorded.
std::string absolute(int dirfd, const char *path)
{
    if (!path)
        return {};
    if (path[0] == '/')
        return normalized(path);
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return {};
    } else {
        // The kernel shows the path of an open descriptor as a link here, which gives the folder
        // that a relative path starts from.
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
        if (n < 0)
            return {};
        // readlink writes no terminator; one byte of the buffer was held back for it.
        base[n] = 0;
    }
    return normalized(std::string(base) + "/" + path);
}

// The path relative to the root, if it is under it.
bool underRoot(const Recorder &r, const std::string &abs, std::string &rel)
{
    if (r.root.empty() || abs.empty())
        return false;
    // The root itself counts as under the root, with an empty relative path. snapshot and skipSync
    // use the same convention.
    if (abs == r.root) {
        rel.clear();
        return true;
    }
    // The slash test keeps siblings out: with root "/t/run", "/t/run/a.db" gives "a.db" while
    // "/t/run2/a.db" is refused.
    if (abs.size() > r.root.size() && abs.compare(0, r.root.size(), r.root) == 0
        && abs[r.root.size()] == '/') {
        rel = abs.substr(r.root.size() + 1);
        return true;
    }
    return false;
}

// The id of the recorded file an open descriptor is on; 0 when none.
std::uint64_t idOf(Recorder &r, int fd)
{
    struct stat st {};
    // A descriptor that can't be examined, or that is on another device than the root, counts as
    // not recorded.
    if (fstat(fd, &st) != 0 || st.st_dev != r.rootDevice)
        return 0;
    const auto it = r.ids.find({st.st_dev, st.st_ino});
    return it == r.ids.end() ? 0 : it->second;
}

// Like idOf, but by path. lstat looks at a symbolic link itself and does not follow it to its
// target.
std::uint64_t idAt(Recorder &r, const std::string &abs)
{
    struct stat st {};
    if (lstat(abs.c_str(), &st) != 0)
        return 0;
    const auto it = r.ids.find({st.st_dev, st.st_ino});
    return it == r.ids.end() ? 0 : it->second;
}

// Gives the file now at `abs` the next id, so it must run after the call that made the file. Ids
// start at 1, which leaves 0 to mean none; 0 is returned, and nothing registered, when the path
// can't be examined.
std::uint64_t newId(Recorder &r, const std::string &abs, const std::string &rel, bool folder)
{
    struct stat st {};
    if (lstat(abs.c_str(), &st) != 0)
        return 0;
    const std::uint64_t id = r.nextId++;
    r.ids[{st.st_dev, st.st_ino}] = id;
    r.names[id] = rel;
    r.folders[id] = folder;
    return id;
}

std::string baseName(const std::string &rel)
{
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// Judged by the latest recorded path, so a rename can change the answer. Something must come
// before the ending: a path that is just "-shm" does not match.
bool isShm(const Recorder &r, std::uint64_t id)
{
    const auto it = r.names.find(id);
    return it != r.names.end() && it->second.size() > 4
        && it->second.compare(it->second.size() - 4, 4, "-shm") == 0;
}

// --- the start -------------------------------------------------------------

void snapshot(Recorder &r, const std::string &abs, const std::string &rel)
{
    // The real open and close are used because twcrash_begin holds `mu` while this runs.
    REAL(open64);
    REAL(close);
    struct stat st {};
    if (lstat(abs.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        const std::uint64_t id = newId(r, abs, rel, true);
        // A folder's record is written before those of its children, so a reader of the trace
        // meets each parent first.
        emit(r, Rec::Folder, Payload().text(rel).num(id));
        DIR *d = opendir(abs.c_str());
        if (!d)
            return;
        // The names are collected and the folder closed before going deeper, so the number of open
        // descriptors does not grow with the depth of the tree.
        std::vector<std::string> children;
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                children.emplace_back(e->d_name);
        closedir(d);
        for (const std::string &c : children)
            snapshot(r, abs + "/" + c, rel.empty() ? c : rel + "/" + c);
        return;
    }
    // Symbolic links, sockets, pipes and devices get neither an id nor a record.
    if (!S_ISREG(st.st_mode))
        return;
    std::string bytes;
    const int fd = real_open64(abs.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, std::size_t(n));
        real_close(fd);
    }
    const std::uint64_t id = newId(r, abs, rel, false);
    emit(r, Rec::File, Payload().text(rel).num(id).text(bytes));
}

// "dir:data;file:*-wal@2" gives two rules: each sync of a folder named "data", and the second sync
// of a file ending in "-wal". A rule with neither prefix is ignored, and so is an unset variable.
// Starting from a cleared list also sets the match counts back to zero.
void readSkipRules(Recorder &r)
{
    r.skips.clear();
    const char *env = std::getenv("TW_CRASH_SKIP");
    std::string rules = env ? env : "";
    std::size_t i = 0;
    while (i < rules.size()) {
        const std::size_t j = std::min(rules.find(';', i), rules.size());
        std::string rule = rules.substr(i, j - i);
        i = j + 1;
        SkipRule s;
        if (rule.rfind("dir:", 0) == 0) {
            s.folder = true;
            rule = rule.substr(4);
        } else if (rule.rfind("file:", 0) == 0) {
            rule = rule.substr(5);
        } else {
            continue;
        }
        // The last '@' divides glob from number, so a glob may hold an '@' itself if a number
        // follows. Text that is not a number reads as 0, which means every match.
        if (const std::size_t at = rule.rfind('@'); at != std::string::npos) {
            s.nth = std::atoi(rule.c_str() + at + 1);
            rule = rule.substr(0, at);
        }
        s.glob = rule;
        r.skips.push_back(s);
    }
}

// Decides whether a sync is to be left out, and writes the Skipped record if so. The first rule
// that applies ends the search, so rules after it do not count this sync.
bool skipSync(Recorder &r, std::uint64_t id)
{
    const bool folder = r.folders[id];
    const std::string rel = r.names[id];
    // The root's relative path is empty, so a rule matches it by the last part of its full path.
    const std::string name = baseName(rel.empty() ? r.root : rel);
    for (SkipRule &s : r.skips) {
        if (s.folder != folder || fnmatch(s.glob.c_str(), name.c_str(), 0) != 0)
            continue;
        // Counted before the comparison, so "@1" means the first match. A match that is not yet
        // the Nth still counts, and the search goes on to the next rule.
        ++s.seen;
        if (s.nth == 0 || s.nth == s.seen) {
            emit(r, Rec::Skipped, Payload().text("sync " + r.names[id]));
            return true;
        }
    }
    return false;
}

// --- the calls -------------------------------------------------------------

bool recording()
{
    // Acquire pairs with the release store in twcrash_begin: a thread that sees true here also
    // sees the root, the ids and the trace descriptor set up before it.
    return rec().recording.load(std::memory_order_acquire);
}

void recordWrite(Recorder &r, std::uint64_t id, off64_t offset, const void *data, std::size_t n)
{
    emit(r, Rec::Write, Payload().num(id).num(std::uint64_t(offset)).text(data, n));
}

template <typename Call>
int openRecorded(int dirfd, const char *path, int flags, Call &&call)
{
    if (!recording())
        return call();
    Recorder &r = rec();
    std::string rel;
    const std::string abs = absolute(dirfd, path);
    if (!underRoot(r, abs, rel))
        return call();
    std::lock_guard lock(r.mu);
    struct stat before {};
    // Must be asked before the call; afterwards a file just created looks the same as one that was
    // there already.
    const bool existed = lstat(abs.c_str(), &before) == 0;
    const int fd = call();
    if (fd < 0)
        return fd;
    // O_TMPFILE is made of several bits, one of them shared with O_DIRECTORY, so the whole mask is
    // compared. The path given is the folder, and the new file has no name, so its inode is taken
    // from the descriptor. A later link gives it a name through LinkFile.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            const std::uint64_t id = r.nextId++;
            r.ids[{st.st_dev, st.st_ino}] = id;
            r.names[id] = rel + "/(unnamed)";
            r.folders[id] = false;
            emit(r, Rec::Anonymous, Payload().num(id));
        }
    } else if (!existed) {
        if (const std::uint64_t id = newId(r, abs, rel, false))
            emit(r, Rec::Create, Payload().text(rel).num(id));
    } else if ((flags & O_TRUNC) && S_ISREG(before.st_mode) && before.st_size > 0) {
        // Opening with O_TRUNC is recorded as a size change to 0, and just for a regular file that
        // held something: emptying an empty file changes nothing.
        if (const std::uint64_t id = idOf(r, fd))
            emit(r, Rec::Resize, Payload().num(id).num(0));
    }
    return fd;
}

// `bytes` is given the count the call returned, so a short write is recorded at the length that
// was really written. `atCurrent` tells that the call uses the descriptor's own position, in which
// case the `offset` passed in is replaced.
template <typename Call, typename Bytes>
ssize_t writeRecorded(int fd, off64_t offset, bool atCurrent, Call &&call, Bytes &&bytes)
{
    if (!recording())
        return call();
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    const std::uint64_t id = idOf(r, fd);
    if (!id || r.folders[id])
        return call();
    // The position is read before the call because the call moves it. With O_APPEND the kernel
    // writes at the end of the file instead: a descriptor at position 0 on a 100-byte file appends
    // at 100, so the size is the offset recorded.
    if (atCurrent) {
        const int fl = fcntl(fd, F_GETFL);
        struct stat st {};
        offset = (fl >= 0 && (fl & O_APPEND) && fstat(fd, &st) == 0) ? st.st_size
                                                                     : lseek64(fd, 0, SEEK_CUR);
    }
    const ssize_t w = call();
    // A failed or empty write changes no bytes and leaves no record. Writes to the -shm are run
    // but not recorded.
    if (w > 0 && !isShm(r, id)) {
        const std::string data = bytes(w);
        recordWrite(r, id, offset, data.data(), data.size());
    }
    return w;
}

// Joins the first n bytes of the buffers, n being what the call reported: with buffers of 4 and 6
// bytes and n = 7, all of the first and 3 bytes of the second.
std::string gathered(const struct iovec *iov, int count, ssize_t n)
{
    std::string out;
    for (int i = 0; i < count && ssize_t(out.size()) < n; ++i)
        out.append(static_cast<const char *>(iov[i].iov_base),
                   std::min<std::size_t>(iov[i].iov_len, std::size_t(n) - out.size()));
    return out;
}

// With `growOnly` a record is written when the requested end lies beyond the old size, for calls
// that reserve space and do not shrink: reserving the first 1000 bytes of a 4096-byte file records
// nothing.
template <typename Call>
int resizeRecorded(int fd, off64_t size, bool growOnly, Call &&call)
{
    if (!recording())
        return call();
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    const std::uint64_t id = idOf(r, fd);
    struct stat st {};
    // The old size has to be read before the call, which may change it.
    const bool known = id && fstat(fd, &st) == 0;
    const int rc = call();
    if (rc == 0 && known && (!growOnly || size > st.st_size))
        emit(r, Rec::Resize, Payload().num(id).num(std::uint64_t(size)));
    return rc;
}

// The record follows the real call and is written on success alone, since a record of a sync
// promises that earlier changes are durable.
template <typename Call>
int syncRecorded(int fd, Call &&call)
{
    if (!recording())
        return call();
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    const std::uint64_t id = idOf(r, fd);
    if (!id)
        return call();
    // The program is told the sync succeeded, so it carries on as it would have, while the trace
    // holds no sync to rely on.
    if (skipSync(r, id))
        return 0;
    const int rc = call();
    if (rc == 0)
        emit(r, Rec::Sync, Payload().num(id));
    return rc;
}

// A rename or link: both paths under the root, or neither.
template <typename Call>
int twoPathsRecorded(Rec kind, int fromDir, const char *from, int toDir, const char *to, Call &&call)
{
    if (!recording())
        return call();
    Recorder &r = rec();
    std::string a, b;
    // A name for an open file (how QSaveFile puts an unnamed file in place).
    int byDescriptor = -1;
    // The number after the 14 characters of "/proc/self/fd/" is the open file's descriptor:
    // "/proc/self/fd/7" gives 7. An empty source path instead means that `fromDir` is the file
    // itself, as with AT_EMPTY_PATH.
    if (kind == Rec::Link && from && std::strncmp(from, "/proc/self/fd/", 14) == 0)
        byDescriptor = std::atoi(from + 14);
    else if (kind == Rec::Link && from && !*from)
        byDescriptor = fromDir;
    if (byDescriptor >= 0) {
        if (!underRoot(r, absolute(toDir, to), b))
            return call();
        std::lock_guard lock(r.mu);
        const std::uint64_t id = idOf(r, byDescriptor);
        const int rc = call();
        if (rc == 0 && id) {
            // The record names the file by id, because a file opened with O_TMPFILE has no earlier
            // path for the trace to refer to.
            emit(r, Rec::LinkFile, Payload().num(id).text(b));
            r.names[id] = b;
        }
        return rc;
    }
    const std::string absA = absolute(fromDir, from), absB = absolute(toDir, to);
    const bool inA = underRoot(r, absA, a), inB = underRoot(r, absB, b);
    if (!inA && !inB)
        return call();
    std::lock_guard lock(r.mu);
    const int rc = call();
    if (rc != 0)
        return rc;
    // A move across the root can't be described by paths inside it: content would arrive that the
    // trace does not hold, or leave it. The trace is marked unsupported, and the call's own result
    // still stands.
    if (inA != inB) {
        emit(r, Rec::Unsupported, Payload().text("move across the root: " + absA + " -> " + absB));
        return rc;
    }
    emit(r, kind, Payload().text(a).text(b));
    // Looked up at the target after the call. The inode keeps its id, so just the name needs
    // bringing up to date, for isShm and the skip rules.
    if (const std::uint64_t id = idAt(r, absB))
        r.names[id] = b;
    return rc;
}

// Making a folder needs the new inode, so its id is given after the call. A removal is recorded by
// path, and the file's id stays registered, so writes through a descriptor still open on it go on
// being recorded.
template <typename Call>
int onePathRecorded(Rec kind, int dirfd, const char *path, Call &&call)
{
    if (!recording())
        return call();
    Recorder &r = rec();
    std::string rel;
    const std::string abs = absolute(dirfd, path);
    if (!underRoot(r, abs, rel))
        return call();
    std::lock_guard lock(r.mu);
    const int rc = call();
    if (rc != 0)
        return rc;
    if (kind == Rec::MakeFolder) {
        if (const std::uint64_t id = newId(r, abs, rel, true))
            emit(r, Rec::MakeFolder, Payload().text(rel).num(id));
    } else {
        emit(r, kind, Payload().text(rel));
    }
    return rc;
}

// The mode argument is present just when the flags can create a file. Reading it in other cases
// would be undefined behaviour, so 0 stands in. The caller must have started `ap`.
mode_t modeArg(int flags, va_list &ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

// --- what the driver calls (found with dlsym) --------------------------------

extern "C" __attribute__((visibility("default"))) void twcrash_begin(const char *root,
                                                                     const char *trace)
{
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    REAL(open64);
    char resolved[PATH_MAX];
    // Symbolic links in the root are resolved because getcwd and the /proc links used by
    // absolute() give resolved paths; otherwise the prefix test in underRoot would miss them.
    r.root = realpath(root, resolved) ? normalized(resolved) : normalized(root);
    struct stat st {};
    stat(r.root.c_str(), &st);
    r.rootDevice = st.st_dev;
    // Ids, names and counts start afresh, so a second recording in the same process does not
    // inherit files from the first.
    r.ids.clear();
    r.names.clear();
    r.folders.clear();
    r.nextId = 1;
    readSkipRules(r);
    // Opened with the real call, as `mu` is held here. O_CLOEXEC keeps the trace descriptor from
    // passing to programs the process runs.
    r.traceFd = real_open64(trace, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (r.traceFd < 0)
        std::abort();
    snapshot(r, r.root, "");
    // Set last, when the snapshot is written and the state is complete, so the Start records come
    // before any recorded call.
    r.recording.store(true, std::memory_order_release);
}

extern "C" __attribute__((visibility("default"))) void twcrash_mark(const char *text)
{
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    // Depends on the trace being open, not on `recording`, so marks are written during a pause as
    // well.
    if (r.traceFd >= 0)
        emit(r, Rec::Mark, Payload().text(text, std::strlen(text)));
}

// Recording stops; another call of twcrash_pause(false) goes on with it.
extern "C" __attribute__((visibility("default"))) void twcrash_pause(bool paused)
{
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    // Without an open trace this does nothing, so a late twcrash_pause(false) can't start
    // recording into a closed one.
    if (r.traceFd >= 0)
        r.recording.store(!paused, std::memory_order_release);
}

// Taking the lock lets a call that is being recorded finish its record before the descriptor
// closes. The real close is needed for the same lock.
extern "C" __attribute__((visibility("default"))) void twcrash_end()
{
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    REAL(close);
    r.recording.store(false, std::memory_order_release);
    if (r.traceFd >= 0)
        real_close(r.traceFd);
    // From here twcrash_mark and twcrash_pause do nothing until the next twcrash_begin.
    r.traceFd = -1;
}

// --- the C library's calls ----------------------------------------------------

extern "C" {

// The mode is read here, between va_start and va_end, and captured by value of the local variable;
// the variable arguments can't be read from within the lambda.
int open(const char *path, int flags, ...)
{
    REAL(open);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openRecorded(AT_FDCWD, path, flags, [&] { return real_open(path, flags, mode); });
}

int open64(const char *path, int flags, ...)
{
    REAL(open64);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openRecorded(AT_FDCWD, path, flags, [&] { return real_open64(path, flags, mode); });
}

// The folder descriptor goes along so that absolute() can resolve a relative path against it. An
// absolute path ignores it.
int openat(int dirfd, const char *path, int flags, ...)
{
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openRecorded(dirfd, path, flags, [&] { return real_openat(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    REAL(openat64);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    return openRecorded(dirfd, path, flags, [&] { return real_openat64(dirfd, path, flags, mode); });
}

// The checked forms a fortified build calls (never with O_CREAT).
int __open_2(const char *path, int flags)
{
    return open(path, flags);
}
int __open64_2(const char *path, int flags)
{
    return open64(path, flags);
}
int __openat_2(int dirfd, const char *path, int flags)
{
    return openat(dirfd, path, flags);
}
int __openat64_2(int dirfd, const char *path, int flags)
{
    return openat64(dirfd, path, flags);
}

// creat is defined as open with these flags, so the creation or the truncation is recorded by
// open.
int creat(const char *path, mode_t mode)
{
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}
int creat64(const char *path, mode_t mode)
{
    return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// The 0 is a placeholder: with `atCurrent` true, writeRecorded works out the offset itself.
ssize_t write(int fd, const void *buf, size_t n)
{
    REAL(write);
    return writeRecorded(fd, 0, true, [&] { return real_write(fd, buf, n); },
                         [&](ssize_t w) { return std::string(static_cast<const char *>(buf), size_t(w)); });
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    REAL(pwrite);
    return writeRecorded(fd, offset, false, [&] { return real_pwrite(fd, buf, n, offset); },
                         [&](ssize_t w) { return std::string(static_cast<const char *>(buf), size_t(w)); });
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t offset)
{
    REAL(pwrite64);
    return writeRecorded(fd, offset, false, [&] { return real_pwrite64(fd, buf, n, offset); },
                         [&](ssize_t w) { return std::string(static_cast<const char *>(buf), size_t(w)); });
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    REAL(writev);
    return writeRecorded(fd, 0, true, [&] { return real_writev(fd, iov, count); },
                         [&](ssize_t w) { return gathered(iov, count, w); });
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    REAL(pwritev);
    return writeRecorded(fd, offset, false, [&] { return real_pwritev(fd, iov, count, offset); },
                         [&](ssize_t w) { return gathered(iov, count, w); });
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off64_t offset)
{
    REAL(pwritev64);
    return writeRecorded(fd, offset, false, [&] { return real_pwritev64(fd, iov, count, offset); },
                         [&](ssize_t w) { return gathered(iov, count, w); });
}

// An offset of -1 asks for the descriptor's current position, as writev uses, so that case is
// handled with `atCurrent`.
ssize_t pwritev2(int fd, const struct iovec *iov, int count, off_t offset, int flags)
{
    REAL(pwritev2);
    return writeRecorded(fd, offset, offset == -1,
                         [&] { return real_pwritev2(fd, iov, count, offset, flags); },
                         [&](ssize_t w) { return gathered(iov, count, w); });
}

int ftruncate(int fd, off_t size)
{
    REAL(ftruncate);
    return resizeRecorded(fd, size, false, [&] { return real_ftruncate(fd, size); });
}

int ftruncate64(int fd, off64_t size)
{
    REAL(ftruncate64);
    return resizeRecorded(fd, size, false, [&] { return real_ftruncate64(fd, size); });
}

int truncate(const char *path, off_t size)
{
    REAL(truncate);
    if (!recording())
        return real_truncate(path, size);
    REAL(open64);
    REAL(close);
    const int fd = real_open64(path, O_WRONLY | O_CLOEXEC);
    // The file may not be openable for writing; the real truncate then gives the caller its own
    // result and errno.
    if (fd < 0)
        return real_truncate(path, size);
    const int rc = ftruncate(fd, size);
    // close may change errno, and the caller must see the one ftruncate left.
    const int saved = errno;
    real_close(fd);
    errno = saved;
    return rc;
}

int truncate64(const char *path, off64_t size)
{
    return truncate(path, off_t(size));
}

int fallocate(int fd, int mode, off_t offset, off_t len)
{
    REAL(fallocate);
    // Modes other than keeping the size, such as punching a hole, change content in ways no record
    // describes. They are noted as unsupported before the call, whether or not it then succeeds.
    if (mode & ~FALLOC_FL_KEEP_SIZE) {
        if (recording()) {
            Recorder &r = rec();
            std::lock_guard lock(r.mu);
            if (idOf(r, fd))
                emit(r, Rec::Unsupported, Payload().text("fallocate mode " + std::to_string(mode)));
        }
        return real_fallocate(fd, mode, offset, len);
    }
    // Reserving space without changing the size alters neither the bytes nor the length a reader
    // sees, so there is nothing to record.
    if (mode & FALLOC_FL_KEEP_SIZE)
        return real_fallocate(fd, mode, offset, len);
    // The new end is offset + len: 4096 + 8192 on an 8192-byte file records a size of 12288.
    return resizeRecorded(fd, offset + len, true, [&] { return real_fallocate(fd, mode, offset, len); });
}

int fallocate64(int fd, int mode, off64_t offset, off64_t len)
{
    return fallocate(fd, mode, off_t(offset), off_t(len));
}

int posix_fallocate(int fd, off_t offset, off_t len)
{
    REAL(posix_fallocate);
    int result = 0;
    // posix_fallocate returns the error number itself, ENOSPC for example, and not -1. The lambda
    // turns that into the -1 form for resizeRecorded, while `result` keeps the number for the
    // caller.
    resizeRecorded(fd, offset + len, true, [&] {
        result = real_posix_fallocate(fd, offset, len);
        return result == 0 ? 0 : -1;
    });
    return result;
}

int posix_fallocate64(int fd, off64_t offset, off64_t len)
{
    return posix_fallocate(fd, off_t(offset), off_t(len));
}

int fsync(int fd)
{
    REAL(fsync);
    return syncRecorded(fd, [&] { return real_fsync(fd); });
}

// Written as the same Sync record as fsync: under this persistence model both make a file's
// earlier writes and size changes durable.
int fdatasync(int fd)
{
    REAL(fdatasync);
    return syncRecorded(fd, [&] { return real_fdatasync(fd); });
}

void sync()
{
    REAL(sync);
    if (!recording()) {
        real_sync();
        return;
    }
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    // The lock is held across the real sync, so no recorded call can run between it and its
    // record.
    real_sync();
    emit(r, Rec::SyncAll, Payload());
}

int syncfs(int fd)
{
    REAL(syncfs);
    if (!recording())
        return real_syncfs(fd);
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    const int rc = real_syncfs(fd);
    if (rc == 0)
        emit(r, Rec::SyncAll, Payload());
    return rc;
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    return twoPathsRecorded(Rec::Rename, AT_FDCWD, from, AT_FDCWD, to, [&] { return real_rename(from, to); });
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    REAL(renameat);
    return twoPathsRecorded(Rec::Rename, fromDir, from, toDir, to,
                            [&] { return real_renameat(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    REAL(renameat2);
    // Swapping two names is not a plain rename and has no record of its own, so it is noted as
    // unsupported. Another flag, RENAME_NOREPLACE, has a plain rename's effect when it succeeds
    // and takes the ordinary way.
    if (flags & RENAME_EXCHANGE) {
        if (recording()) {
            Recorder &r = rec();
            std::lock_guard lock(r.mu);
            emit(r, Rec::Unsupported, Payload().text("RENAME_EXCHANGE"));
        }
        return real_renameat2(fromDir, from, toDir, to, flags);
    }
    return twoPathsRecorded(Rec::Rename, fromDir, from, toDir, to,
                            [&] { return real_renameat2(fromDir, from, toDir, to, flags); });
}

int link(const char *from, const char *to)
{
    REAL(link);
    return twoPathsRecorded(Rec::Link, AT_FDCWD, from, AT_FDCWD, to, [&] { return real_link(from, to); });
}

// The flags are just passed on; twoPathsRecorded tells a link made from a descriptor by the form
// of `from`.
int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    REAL(linkat);
    return twoPathsRecorded(Rec::Link, fromDir, from, toDir, to,
                            [&] { return real_linkat(fromDir, from, toDir, to, flags); });
}

int unlink(const char *path)
{
    REAL(unlink);
    return onePathRecorded(Rec::Remove, AT_FDCWD, path, [&] { return real_unlink(path); });
}

// AT_REMOVEDIR makes this call act as rmdir, so the kind of record follows the flag.
int unlinkat(int dirfd, const char *path, int flags)
{
    REAL(unlinkat);
    return onePathRecorded((flags & AT_REMOVEDIR) ? Rec::RemoveFolder : Rec::Remove, dirfd, path,
                           [&] { return real_unlinkat(dirfd, path, flags); });
}

int rmdir(const char *path)
{
    REAL(rmdir);
    return onePathRecorded(Rec::RemoveFolder, AT_FDCWD, path, [&] { return real_rmdir(path); });
}

int mkdir(const char *path, mode_t mode)
{
    REAL(mkdir);
    return onePathRecorded(Rec::MakeFolder, AT_FDCWD, path, [&] { return real_mkdir(path, mode); });
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    REAL(mkdirat);
    return onePathRecorded(Rec::MakeFolder, dirfd, path, [&] { return real_mkdirat(dirfd, path, mode); });
}

int close(int fd)
{
    REAL(close);
    if (!recording())
        return real_close(fd);
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    // Looked up before the real close, after which the number no longer leads to the file and may
    // soon be given to another.
    if (const std::uint64_t id = idOf(r, fd))
        emit(r, Rec::Close, Payload().num(id));
    return real_close(fd);
}

// Bytes stored through a shared writable mapping reach the file without a call to record. Private
// and read-only mappings can't change the file this way and pass unnoted, as does a mapping
// without a file, whose descriptor is -1.
static void noteMapping(int fd, int prot, int flags)
{
    if (!recording() || fd < 0 || !(flags & MAP_SHARED) || !(prot & PROT_WRITE))
        return;
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    const std::uint64_t id = idOf(r, fd);
    if (id && !isShm(r, id))
        emit(r, Rec::Unsupported, Payload().text("writable shared mapping of " + r.names[id]));
}

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t offset)
{
    REAL(mmap);
    noteMapping(fd, prot, flags);
    return real_mmap(addr, len, prot, flags, fd, offset);
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off64_t offset)
{
    REAL(mmap64);
    noteMapping(fd, prot, flags);
    return real_mmap64(addr, len, prot, flags, fd, offset);
}

// These calls move bytes inside the kernel, so the caller has no buffer from which the trace could
// take the content. A copy into a recorded file is noted before it runs; a copy out of one changes
// nothing there and is not noted.
static void noteCopyInto(int fd, const char *call)
{
    if (!recording())
        return;
    Recorder &r = rec();
    std::lock_guard lock(r.mu);
    if (idOf(r, fd))
        emit(r, Rec::Unsupported, Payload().text(std::string(call) + " into " + r.names[idOf(r, fd)]));
}

ssize_t sendfile(int out, int in, off_t *offset, size_t count)
{
    REAL(sendfile);
    noteCopyInto(out, "sendfile");
    return real_sendfile(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off64_t *offset, size_t count)
{
    REAL(sendfile64);
    noteCopyInto(out, "sendfile");
    return real_sendfile64(out, in, offset, count);
}

// The argument order differs from sendfile: here the source comes first, and the descriptor to
// check is the third argument.
ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t len,
                        unsigned int flags)
{
    REAL(copy_file_range);
    noteCopyInto(out, "copy_file_range");
    return real_copy_file_range(in, inOffset, out, outOffset, len, flags);
}

} // extern "C"
