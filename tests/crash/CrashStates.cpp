/*
 * Turns a recorded trace of file-system calls into the states a power cut could leave on disk.
 * Trace::read decodes the starting files and the calls; the StateBuilder constructor then works
 * out, for each change, the first later sync that makes it durable. draw and drawAfter pick
 * variants, each a cut point plus a rule for the changes not yet durable, and build replays the
 * calls up to the cut, keeping, dropping or tearing them by that rule. FsState holds the result as
 * names pointing to file ids, with the bytes kept by id, and writeTo puts it into a real folder.
 * Building depends on the trace and the variant alone, so a reported variant can be built again.
 */
#include "CrashStates.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::crash {

namespace {

// A write that is cut is decided page by page, and within a page it can stop at a sector end;
// applyWrite measures both from the start of the file, not of the write.
constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kSector = 512;

std::uint64_t mix(std::uint64_t x)
{
    // splitmix64: a seed per call, whatever order the calls are asked in.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A name without a slash has the parent "", the root's own name. Changes at the top level
// therefore need the starting state to hold a folder under the empty path.
std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool endsWith(const std::string &s, const char *tail)
{
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// These calls change a folder's entries and not a file's bytes, so it is a sync of the folder, or
// of everything, that makes them durable.
bool isFolderChange(Rec k)
{
    return k == Rec::Create || k == Rec::MakeFolder || k == Rec::Rename || k == Rec::Link
        || k == Rec::LinkFile || k == Rec::Remove || k == Rec::RemoveFolder;
}

// Reads the fields of one record in order. `ok` stays false once a field runs past the end, and
// later code gets zeros and empty strings, so a caller may read all its fields and test once. The
// bytes are held by reference and must outlive the reader.
struct Reader {
    const std::string &bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t num()
    {
        if (at + 8 > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        // Numbers are little-endian whatever the machine: the bytes 2C 01 and six zeros give
        // 0x12C, which is 300.
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(std::uint8_t(bytes[at + i])) << (8 * i);
        at += 8;
        return v;
    }
    std::string text()
    {
        const std::uint64_t n = num();
        if (!ok || at + n > bytes.size()) {
            ok = false;
            return {};
        }
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
};

// Applies a folder change to the names as they stand; false when it does
// nothing (its name is gone, or its target's folder is).
bool applyName(FsState &s, const Op &op)
{
    auto exists = [&](const std::string &p) { return s.names.count(p) > 0; };
    auto folderThere = [&](const std::string &p) {
        const auto it = s.names.find(p);
        return it != s.names.end() && s.folders.count(it->second);
    };
    switch (op.kind) {
    case Rec::Create:
    case Rec::MakeFolder:
        // A lost change can pull later ones down with it: if the making of a folder was dropped, a
        // file created in it has nowhere to go and is not created either.
        if (exists(op.path) || !folderThere(parentOf(op.path)))
            return false;
        s.names[op.path] = op.id;
        if (op.kind == Rec::MakeFolder) {
            s.folders.insert(op.id);
        } else {
            // A file's bytes live under its id, apart from its names, so an entry that is already
            // there is kept.
            s.bytes.try_emplace(op.id);
            if (endsWith(op.path, "-shm"))
                s.shm.insert(op.id);
        }
        return true;
    case Rec::Rename: {
        if (!exists(op.path) || !folderThere(parentOf(op.to)) || op.path == op.to)
            return false;
        const std::uint64_t id = s.names[op.path];
        if (s.folders.count(id)) {
            // A folder moves with everything in it.
            std::map<std::string, std::uint64_t> moved;
            // The moved names are collected apart so the walk does not meet them again. Renaming
            // "data" to "old" turns "data/a" into "old/a"; the slash in the test keeps "data2/a"
            // out of it.
            for (auto it = s.names.begin(); it != s.names.end();) {
                if (it->first.rfind(op.path + "/", 0) == 0) {
                    moved[op.to + it->first.substr(op.path.size())] = it->second;
                    it = s.names.erase(it);
                } else {
                    ++it;
                }
            }
            s.names.insert(moved.begin(), moved.end());
        }
        s.names.erase(op.path);
        // An existing target is replaced simply by pointing its name at the moved id. The bytes of
        // the old file stay in the map, unreachable unless another name still has its id.
        s.names[op.to] = id;
        if (endsWith(op.to, "-shm"))
            s.shm.insert(id);
        return true;
    }
    case Rec::Link:
        if (!exists(op.path) || exists(op.to) || !folderThere(parentOf(op.to)))
            return false;
        // Both names now share one id, so later writes to the file show under either.
        s.names[op.to] = s.names[op.path];
        return true;
    case Rec::LinkFile:
        if (exists(op.to) || !folderThere(parentOf(op.to)))
            return false;
        s.names[op.to] = op.id;
        return true;
    case Rec::Remove:
        if (!exists(op.path) || folderThere(op.path))
            return false;
        s.names.erase(op.path);
        return true;
    case Rec::RemoveFolder: {
        if (!folderThere(op.path))
            return false;
        // Names are sorted, so the first one past "folder/" tells whether anything is inside. If
        // the removal of a file in it was lost, the folder is not empty and stays as well.
        const auto next = s.names.upper_bound(op.path + "/");
        if (next != s.names.end() && next->first.rfind(op.path + "/", 0) == 0)
            return false;
        s.names.erase(op.path);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// --- the trace ----------------------------------------------------------------

std::string Trace::read(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "cannot read " + file;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Earlier contents are dropped, so a Trace can be read into again. After an error both lists
    // hold the records decoded up to that point.
    start.clear();
    ops.clear();
    std::size_t at = 0;
    while (at < all.size()) {
        // A record is one byte of kind, eight of payload length and the payload, so 20 bytes of
        // payload take 29 in the file.
        if (at + 9 > all.size())
            return "the trace ends inside a record";
        const auto kind = Rec(std::uint8_t(all[at]));
        Reader len{all, at + 1};
        const std::uint64_t n = len.num();
        if (at + 9 + n > all.size())
            return "the trace ends inside a record";
        // Each payload gets its own reader, so a wrong length inside it cannot run on into the
        // next record.
        const std::string payload = all.substr(at + 9, n);
        at += 9 + n;
        Reader r{payload};
        Op op;
        op.kind = kind;
        switch (kind) {
        // The starting files go to their own list and take no index in `ops`, where cuts, marks
        // and variants all count positions.
        case Rec::Folder:
        case Rec::File: {
            Start s;
            s.path = r.text();
            s.id = r.num();
            s.folder = kind == Rec::Folder;
            if (!s.folder)
                s.bytes = r.text();
            start.push_back(std::move(s));
            continue;
        }
        case Rec::Create:
        case Rec::MakeFolder:
            op.path = r.text();
            op.id = r.num();
            break;
        case Rec::Write:
            op.id = r.num();
            op.offset = r.num();
            op.data = r.text();
            break;
        case Rec::Resize:
            op.id = r.num();
            op.size = r.num();
            break;
        case Rec::Sync:
        case Rec::Close:
        case Rec::Anonymous:
            op.id = r.num();
            break;
        case Rec::LinkFile:
            op.id = r.num();
            op.to = r.text();
            break;
        case Rec::SyncAll:
            break;
        case Rec::Rename:
        case Rec::Link:
            op.path = r.text();
            op.to = r.text();
            break;
        case Rec::Remove:
        case Rec::RemoveFolder:
            op.path = r.text();
            break;
        case Rec::Mark:
        case Rec::Unsupported:
        case Rec::Skipped:
            op.data = r.text();
            break;
        default:
            return "unknown record " + std::to_string(int(kind));
        }
        if (!r.ok)
            return "a record is cut short";
        ops.push_back(std::move(op));
    }
    return {};
}

std::vector<std::string> Trace::marks(const std::string &prefix) const
{
    std::vector<std::string> out;
    for (const Op &op : ops)
        if (op.kind == Rec::Mark && op.data.rfind(prefix, 0) == 0)
            out.push_back(op.data.substr(prefix.size()));
    return out;
}

// Gives the index of the first mark with exactly this text, or -1. A cut contains that mark when
// it is greater than the index, since a cut of k covers the calls 0 to k-1.
int Trace::markAt(const std::string &text) const
{
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].kind == Rec::Mark && ops[i].data == text)
            return int(i);
    return -1;
}

// --- a state ------------------------------------------------------------------

std::uint64_t FsState::idOf(const std::string &path) const
{
    // Zero stands for a name that does not exist, and the StateBuilder constructor relies on no
    // folder having it as an id.
    const auto it = names.find(path);
    return it == names.end() ? 0 : it->second;
}

std::uint64_t FsState::digest() const
{
    // The names are walked in sorted order, so states with the same files give the same value
    // however they came about. Ids and times of change are left out: states that differ in these
    // alone count as one.
    std::uint64_t h = 1469598103934665603ULL;
    auto add = [&h](const void *p, std::size_t n) {
        const auto *c = static_cast<const unsigned char *>(p);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ c[i]) * 1099511628211ULL;
    };
    for (const auto &[path, id] : names) {
        add(path.data(), path.size());
        const bool folder = folders.count(id) > 0;
        add(&folder, 1);
        // The bytes of a -shm file are replaced with noise when the state is written, so only its
        // name counts.
        if (folder || shm.count(id))
            continue;
        const auto it = bytes.find(id);
        const std::string &b = it == bytes.end() ? std::string() : it->second;
        const std::uint64_t n = b.size();
        add(&n, sizeof n);
        add(b.data(), b.size());
    }
    return h;
}

bool FsState::writeTo(const std::string &dir, std::int64_t before, std::string *error) const
{
    // A folder's path sorts before the paths inside it, so it is made before they are needed.
    // `dir` itself must already exist. Files sharing an id are written as separate files with
    // equal bytes.
    for (const auto &[path, id] : names) {
        if (path.empty())
            continue;
        const std::string full = dir + "/" + path;
        if (folders.count(id)) {
            if (::mkdir(full.c_str(), 0755) != 0 && errno != EEXIST) {
                *error = "mkdir " + full + ": " + std::strerror(errno);
                return false;
            }
            continue;
        }
        std::string b;
        if (const auto it = bytes.find(id); it != bytes.end())
            b = it->second;
        if (shm.count(id)) {
            // The noise is seeded from the id and size, so writing the same state again gives the
            // same bytes.
            std::mt19937_64 rng(id * 31 + b.size());
            for (char &c : b)
                c = char(rng());
        }
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = "open " + full + ": " + std::strerror(errno);
            return false;
        }
        // A single write may take less than it was given, so the rest is offered again until
        // nothing is left.
        for (std::size_t at = 0; at < b.size();) {
            const ssize_t w = ::write(fd, b.data() + at, b.size() - at);
            if (w <= 0) {
                *error = "write " + full + ": " + std::strerror(errno);
                ::close(fd);
                return false;
            }
            at += std::size_t(w);
        }
        ::close(fd);
        // Every file of a state was last changed before the power cut, and so
        // before the restart; their order is kept.
        const auto changed = lastChanged.find(id);
        // The index of the last kept write or resize is added as seconds: with `before` at 1000, a
        // file last changed by call 7 gets 1007 and an untouched one 1000. `before` must lie
        // further back than the trace has calls for these times to be in the past.
        const std::int64_t when = before + (changed == lastChanged.end() ? 0 : changed->second);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return true;
}

// --- the builder ---------------------------------------------------------------

std::string Variant::describe(const Trace &t) const
{
    // Indexed by the variant's kind, so the order of these texts must follow that of the enum.
    static const char *const kinds[] = {"nothing optional kept", "everything kept", "all kept but call",
                                        "only call", "all kept but the writes of file",
                                        "only the writes of file", "random"};
    std::string s = "cut after " + std::to_string(cut) + " of " + std::to_string(t.ops.size())
        + " calls, " + kinds[kind];
    if (kind == AllButOne || kind == OnlyOne)
        s += " " + std::to_string(op);
    if (kind == FileLost || kind == FileKept)
        s += " " + std::to_string(file);
    if (kind == Random)
        s += " seed " + std::to_string(seed);
    return s;
}

StateBuilder::StateBuilder(const Trace &trace) : m_trace(trace)
{
    const auto &ops = trace.ops;
    const int n = int(ops.size());
    m_coveredAt.assign(size_t(n), INT_MAX);
    m_folders.assign(size_t(n), {});

    // Which folders each change touches, by the names as they stood.
    FsState live;
    for (const auto &s : trace.start) {
        live.names[s.path] = s.id;
        if (s.folder)
            live.folders.insert(s.id);
    }
    for (int i = 0; i < n; ++i) {
        const Op &op = ops[size_t(i)];
        if (!isFolderChange(op.kind))
            continue;
        auto &touched = m_folders[size_t(i)];
        // Folders are noted by id because a later rename can give the same folder another name.
        // They are looked up before the change is applied, while the old names still stand.
        touched.push_back(live.idOf(parentOf(op.kind == Rec::LinkFile ? op.to : op.path)));
        if (op.kind == Rec::Rename || op.kind == Rec::Link) {
            const std::uint64_t to = live.idOf(parentOf(op.to));
            if (to != touched.front())
                touched.push_back(to);
        }
        applyName(live, op);
    }

    // The first sync after each change that makes it durable.
    std::map<std::uint64_t, int> nextSync;
    int nextSyncAll = INT_MAX;
    // Going backwards, `nextSync` holds the nearest later sync of each id. For write, sync, write,
    // sync of one file the writes at 0 and 2 are covered at 1 and 3; a change with no later sync
    // gets INT_MAX.
    for (int i = n - 1; i >= 0; --i) {
        const Op &op = ops[size_t(i)];
        if (op.kind == Rec::Write || op.kind == Rec::Resize) {
            const auto it = nextSync.find(op.id);
            m_coveredAt[size_t(i)] = std::min(nextSyncAll, it == nextSync.end() ? INT_MAX : it->second);
        } else if (isFolderChange(op.kind)) {
            // A rename between two folders is durable only when both are synced, hence the larger
            // index: syncs at 5 and 9 give 9. A sync of the file itself does not count here, as
            // its name belongs to the folder.
            int covered = 0;
            for (const std::uint64_t folder : m_folders[size_t(i)]) {
                const auto it = nextSync.find(folder);
                covered = std::max(covered, folder && it != nextSync.end() ? it->second : INT_MAX);
            }
            m_coveredAt[size_t(i)] = std::min(nextSyncAll, covered);
        } else {
            m_coveredAt[size_t(i)] = -1;
        }
        if (op.kind == Rec::Sync)
            nextSync[op.id] = i;
        if (op.kind == Rec::SyncAll)
            nextSyncAll = i;
    }
}

bool StateBuilder::changesState(int i) const
{
    const Rec k = m_trace.ops[size_t(i)].kind;
    return k == Rec::Write || k == Rec::Resize || k == Rec::Anonymous || isFolderChange(k);
}

// Lists the calls before the cut that a power loss could still undo. The rest are the same in
// every variant of this cut.
std::vector<int> StateBuilder::optionalAt(int cut) const
{
    std::vector<int> out;
    for (int i = 0; i < cut; ++i)
        if (changesState(i) && !durable(i, cut))
            out.push_back(i);
    return out;
}

// Asked by build only for changes that are not yet durable. The two kinds about a file judge
// writes and resizes and keep every folder change, so they show contents lost under names that
// survived.
Fate StateBuilder::fateOf(const Variant &v, int i) const
{
    const Op &op = m_trace.ops[size_t(i)];
    const bool write = op.kind == Rec::Write || op.kind == Rec::Resize;
    switch (v.kind) {
    case Variant::NoneKept: return Fate::Lost;
    case Variant::AllKept: return Fate::Kept;
    case Variant::AllButOne: return i == v.op ? Fate::Lost : Fate::Kept;
    case Variant::OnlyOne: return i == v.op ? Fate::Kept : Fate::Lost;
    case Variant::FileLost: return write && op.id == v.file ? Fate::Lost : Fate::Kept;
    case Variant::FileKept: return !write || op.id == v.file ? Fate::Kept : Fate::Lost;
    case Variant::Random: {
        // Taken from the seed and the call's index, so one call's fate does not depend on the
        // others asked about. Of ten values, a write is kept for four, lost for three and cut for
        // three; folder changes and resizes are never cut, only kept or lost.
        const std::uint64_t r = mix(v.seed ^ mix(std::uint64_t(i))) % 10;
        if (!write || op.kind == Rec::Resize)
            return r < 5 ? Fate::Kept : Fate::Lost;
        return r < 4 ? Fate::Kept : r < 7 ? Fate::Lost : Fate::Cut;
    }
    }
    return Fate::Kept;
}

void StateBuilder::applyWrite(FsState &s, const Op &op, Fate fate, std::mt19937_64 &rng) const
{
    std::string &b = s.bytes[op.id];
    auto put = [&](std::uint64_t from, std::uint64_t to) {
        if (to <= from)
            return;
        // Writing past the end fills the gap with zeros, so a lost page followed by a kept one
        // reads as zeros if the file did not reach that far.
        if (b.size() < op.offset + to)
            b.resize(op.offset + to, '\0');
        std::memcpy(b.data() + op.offset + from, op.data.data() + from, to - from);
    };
    if (fate == Fate::Kept) {
        put(0, op.data.size());
        return;
    }
    // Page by page: each kept, lost, or cut after one of its sectors.
    for (std::uint64_t from = 0; from < op.data.size();) {
        const std::uint64_t at = op.offset + from;
        // Pieces end at page boundaries of the file. A write of 5000 bytes at offset 4000 is split
        // at 96 and 4192, giving pieces of 96, 4096 and 808 bytes.
        const std::uint64_t to = std::min<std::uint64_t>(op.data.size(), (at / kPage + 1) * kPage - op.offset);
        const int choice = int(rng() % 3);
        if (choice == 1) {
            put(from, to);
        } else if (choice == 2) {
            std::vector<std::uint64_t> cuts;   // sector ends inside the piece
            // A full page has seven sector ends inside it, at 512 up to 3584, and the piece keeps
            // its beginning up to one of them. A piece lying within one sector has none and is
            // lost whole.
            for (std::uint64_t e = (at / kSector + 1) * kSector; e < op.offset + to; e += kSector)
                cuts.push_back(e - op.offset);
            if (!cuts.empty())
                put(from, cuts[rng() % cuts.size()]);
        }
        from = to;
    }
}

FsState StateBuilder::build(const Variant &v) const
{
    FsState s;
    for (const auto &e : m_trace.start) {
        s.names[e.path] = e.id;
        if (e.folder) {
            s.folders.insert(e.id);
        } else {
            s.bytes[e.id] = e.bytes;
            if (endsWith(e.path, "-shm"))
                s.shm.insert(e.id);
        }
    }
    std::mt19937_64 rng(mix(v.seed) ^ std::uint64_t(v.cut));
    for (int i = 0; i < v.cut && i < calls(); ++i) {
        if (!changesState(i))
            continue;
        const Op &op = m_trace.ops[size_t(i)];
        // What a sync has covered is kept whatever the variant says; the rule applies to the rest.
        const Fate fate = durable(i, v.cut) ? Fate::Kept : fateOf(v, i);
        if (fate == Fate::Lost)
            continue;
        if (op.kind == Rec::Anonymous) {
            s.bytes.try_emplace(op.id);
        } else if (op.kind == Rec::Write) {
            // A file whose creation was lost still collects its bytes here, but without a name it
            // appears neither in the digest nor on disk.
            applyWrite(s, op, fate, rng);
            s.lastChanged[op.id] = i;
        } else if (op.kind == Rec::Resize) {
            s.bytes[op.id].resize(op.size, '\0');
            s.lastChanged[op.id] = i;
        } else {
            applyName(s, op);
        }
    }
    return s;
}

std::vector<Variant> StateBuilder::draw(int budget, std::uint64_t seed, int confirmedAt) const
{
    const int n = calls();
    std::mt19937_64 rng(seed);
    std::set<std::uint64_t> seen;
    std::vector<Variant> out;
    auto offer = [&](const Variant &v) {
        if (int(out.size()) >= budget)
            return;
        // The same files just before and just after confirmation are judged against different
        // promises, so the phase is mixed in to keep both as separate states.
        const std::uint64_t phase = v.cut > confirmedAt ? 0x9e3779b97f4a7c15ULL : 0;
        if (seen.insert(build(v).digest() ^ phase).second)
            out.push_back(v);
    };

    // The cuts where the choices change: before and after each sync, each
    // folder change and each mark, and the end.
    std::vector<int> cuts;
    for (int k = 0; k <= n; ++k) {
        // Positions outside the trace answer Close, a kind none of the tests below looks for, so
        // the first and last cut need no special case.
        const auto at = [&](int i) { return i >= 0 && i < n ? m_trace.ops[size_t(i)].kind : Rec::Close; };
        const Rec next = at(k), last = at(k - 1);
        if (k == n || next == Rec::Sync || next == Rec::SyncAll || next == Rec::Mark
            || last == Rec::Sync || last == Rec::SyncAll || isFolderChange(last) || isFolderChange(next))
            cuts.push_back(k);
    }
    std::vector<Variant> round;
    for (const int k : cuts) {
        round.push_back({k, Variant::NoneKept});
        round.push_back({k, Variant::AllKept});
    }
    std::shuffle(round.begin(), round.end(), rng);
    // The shares are limits on the running total: with a budget of 100 the plain variants stop at
    // 40, the single-change ones at 70, and random ones fill up to 100. Shuffling first spreads a
    // small budget over the whole run.
    for (const Variant &v : round)
        if (int(out.size()) < std::max(1, budget * 4 / 10))
            offer(v);
    round.clear();
    const int structured = std::max(1, budget * 7 / 10);
    for (const int k : cuts) {
        std::set<std::uint64_t> files;
        for (const int i : optionalAt(k)) {
            const Op &op = m_trace.ops[size_t(i)];
            if (isFolderChange(op.kind)) {
                round.push_back({k, Variant::AllButOne, i});
                round.push_back({k, Variant::OnlyOne, i});
            } else {
                files.insert(op.id);
            }
        }
        for (const std::uint64_t f : files) {
            round.push_back({k, Variant::FileLost, -1, f});
            round.push_back({k, Variant::FileKept, -1, f});
        }
    }
    std::shuffle(round.begin(), round.end(), rng);
    for (const Variant &v : round)
        if (int(out.size()) < structured)
            offer(v);
    round.clear();
    // A short trace may have fewer distinct states than the budget asks for, so the attempts are
    // limited to 20 times the budget.
    for (int tries = 0; int(out.size()) < budget && tries < budget * 20; ++tries) {
        Variant v{int(rng() % std::uint64_t(n + 1)), Variant::Random};
        v.seed = rng();
        offer(v);
    }
    return out;
}

std::vector<Variant> StateBuilder::drawAfter(int confirmedAt) const
{
    std::set<std::uint64_t> seen;
    std::vector<Variant> out;
    auto offer = [&](const Variant &v) {
        if (seen.insert(build(v).digest()).second)
            out.push_back(v);
    };
    // Starts at the first cut that contains the confirmation and takes every cut to the end,
    // without a budget or chance. All of these are judged by the same promise, so the digest alone
    // tells repeats.
    for (int cut = confirmedAt + 1; cut <= calls(); ++cut) {
        offer({cut, Variant::NoneKept});
        offer({cut, Variant::AllKept});
        std::set<std::uint64_t> files;
        for (const int i : optionalAt(cut)) {
            const Op &op = m_trace.ops[size_t(i)];
            if (isFolderChange(op.kind))
                offer({cut, Variant::AllButOne, i});
            else
                files.insert(op.id);
        }
        for (const std::uint64_t f : files)
            offer({cut, Variant::FileLost, -1, f});
    }
    return out;
}

} // namespace tw::crash
