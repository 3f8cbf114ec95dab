// One moment of a database copied byte for byte into a file of its own: the
// way Back up, the dated copies beside the log and the opening of a backup
// copy a file. The bytes are read while a read transaction holds that moment:
// in the write-ahead mode no checkpoint writes into the file a page the
// moment does not hold, and the frames up to it cannot be overwritten, so
// the file and its write-ahead journal, copied in turn and the journal then
// replayed into the copy by SQLite, are that moment or a later one, whole
// (a frame half-copied fails its checksum and ends the replay at the commit
// before it); in the rollback mode no writer writes the file while the read
// lasts. A copy of the bytes costs a fraction of a copy page by page.
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace tw {

class SqliteConnection;

struct MomentCopied {
    MomentCopied();
    ~MomentCopied();
    MomentCopied(MomentCopied &&) noexcept;
    MomentCopied &operator=(MomentCopied &&) noexcept;

    QString error;        // empty: made, or stopped
    int code = 0;         // SQLite's primary code; 0 for a failure of the disk (errno's text)
    bool stopped = false;
    // The file could not be read under a read transaction (its folder on a
    // read-only disk holds no shared-memory index for it), so its bytes were
    // copied as they lie, with its journal: no one can be writing it.
    bool asItLies = false;
    // The copied moment's PRAGMA data_version, and the connection that read
    // it (kept when asked): asked again, it tells whether anything was
    // committed since.
    std::optional<qint64> dataVersion;
    std::unique_ptr<SqliteConnection> source;
};

// Copies the database at `from` into `work`, an empty file made for it: the
// copy is one file in the rollback mode with nothing beside it (its journal
// replayed into it), not synced. `stop` is looked at between pieces of the
// copy; a stopped or failed copy leaves `work` as the caller made it, to be
// removed with its journals.
MomentCopied copyMoment(const QString &from, const QString &work, const std::atomic<bool> &stop,
                        bool keepSource = false);

} // namespace tw
