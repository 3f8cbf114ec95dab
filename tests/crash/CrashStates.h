// The crash states a recorded trace may leave on disk after a power cut,
// under this persistence model (weaker than any Linux file system gives,
// so a program that survives it survives them):
//  - what the files held when the command began is on disk;
//  - a write or size change to a file is on disk once a later fsync or
//    fdatasync of that file has returned (or sync()); one not yet synced may
//    be kept or lost, each independently of the others, in that file or any
//    other, a kept write whole or, page by page, whole, lost or cut after any
//    of its 512-byte sectors; those kept are applied in the order they ran;
//  - a create, rename, link or removal is on disk once a later sync of its
//    folder (both folders, for a rename between two) has returned; one not
//    yet synced may be kept or lost, independently of the others; those kept
//    are applied in order, and one whose name is no longer there does
//    nothing. A file's own fsync makes no name of it durable;
//  - SQLite's shared-memory index (a name ending "-shm") holds nothing
//    that must survive: if its name is kept it holds random bytes.
// A cut may fall after any call of the trace. States are drawn from the
// cuts in rounds: nothing optional kept, everything kept (what a killed
// process leaves), each folder change alone kept or alone lost, each file's
// writes alone lost or alone kept, then random choices; equal states are
// checked once.
#pragma once

#include "TraceFormat.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tw::crash {

struct Op {
    Rec kind{};
    std::uint64_t id = 0;
    std::uint64_t offset = 0;   // a write's
    std::uint64_t size = 0;     // a resize's
    std::string path, to;       // a folder change's; a rename's or link's target
    std::string data;           // a write's bytes; a mark's text
};

struct Trace {
    struct Start {
        std::string path;
        std::uint64_t id = 0;
        bool folder = false;
        std::string bytes;
    };
    std::vector<Start> start;
    std::vector<Op> ops;

    // Empty on success, else what is wrong with the file.
    std::string read(const std::string &file);
    // The texts of the marks starting with `prefix` (the prefix taken off).
    std::vector<std::string> marks(const std::string &prefix) const;
    // The index of the first mark that is exactly `text`, or -1.
    int markAt(const std::string &text) const;
};

// A file system after a cut: every name, and the bytes of each file.
struct FsState {
    std::map<std::string, std::uint64_t> names;   // "" is the root
    std::set<std::uint64_t> folders;
    std::map<std::uint64_t, std::string> bytes;
    std::set<std::uint64_t> shm;

    std::uint64_t idOf(const std::string &path) const;
    // A digest of the names and bytes (the -shm's bytes left out).
    std::uint64_t digest() const;
    // Writes it under `dir` (an empty folder); files dated `before` and
    // later in the order they were last changed.
    bool writeTo(const std::string &dir, std::int64_t before, std::string *error) const;
    std::map<std::uint64_t, int> lastChanged;   // for writeTo's dates
};

// What happens to one optional change at a cut.
enum class Fate : std::uint8_t { Lost, Kept, Cut };

struct Variant {
    int cut = 0;            // the calls before it ran
    enum Kind : std::uint8_t { NoneKept, AllKept, AllButOne, OnlyOne, FileLost, FileKept, Random } kind{};
    int op = -1;            // AllButOne, OnlyOne: the change; FileLost/Kept: a write of the file
    std::uint64_t file = 0;
    std::uint64_t seed = 0;
    std::string describe(const Trace &t) const;
};

class StateBuilder {
public:
    explicit StateBuilder(const Trace &trace);

    int calls() const { return int(m_trace.ops.size()); }
    // Whether call `i` is on disk at every cut after `cut` calls ran.
    bool durable(int i, int cut) const { return m_coveredAt[size_t(i)] < cut; }
    // The changes at a cut that may be kept or lost.
    std::vector<int> optionalAt(int cut) const;
    bool changesState(int i) const;

    FsState build(const Variant &v) const;

    // The states to check, in the order drawn (see the header comment), at
    // most `budget` distinct ones: a state counts once before the command
    // was confirmed (the call at `confirmedAt`) and once after.
    std::vector<Variant> draw(int budget, std::uint64_t seed, int confirmedAt) const;
    // Every distinct state of the cuts after the call at `confirmedAt` with
    // nothing optional kept, everything kept, each folder change alone lost
    // and each file's writes alone lost: what a confirmed command needs must
    // be on disk already, whatever else is.
    std::vector<Variant> drawAfter(int confirmedAt) const;

private:
    Fate fateOf(const Variant &v, int i) const;
    void applyWrite(FsState &s, const Op &op, Fate fate, std::mt19937_64 &rng) const;

    const Trace &m_trace;
    std::vector<int> m_coveredAt;   // the first sync after a call that makes it durable
    std::vector<std::vector<std::uint64_t>> m_folders;   // the folders each change touches
};

} // namespace tw::crash
