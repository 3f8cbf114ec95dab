// What a write made from a window changed, as its undo and redo need it:
// one entry as it was and as it is (either may be none), and the entries an
// import added — known by their ids and a digest of what they hold, not
// kept whole — or, once taken back out, the entries themselves, packed.
// Every undo and redo checks, in its own transaction, that the log still
// holds what the step left there; else it changes nothing.
#pragma once

#include "log/LogTypes.h"

#include <QByteArray>

#include <functional>
#include <optional>

struct sqlite3;

namespace tw {

// One entry before and after a write of this program's.
struct LogChange {
    std::optional<LogEntry> before;   // none: the write added it
    std::optional<LogEntry> after;    // none: the write deleted it
};

// The stored entry is the one a window showed: the same time, readings as
// stored and comment (of a comment cut for the list, the part shown).
bool isAsShown(const LogEntry &stored, const LogEntry &shown);

// The entries with ids above `afterId` up to `lastId`, all of them added by
// one import, as the import left them.
struct LogImportedSpan {
    qint64 afterId = 0;
    qint64 lastId = 0;
    qint64 count = 0;
    quint64 digest = 0;
};

// The same entries taken back out, every stored text of them, to put back.
struct LogEntryBatch {
    LogImportedSpan span;
    QByteArray packed;
};

// The count and digest of the entries in the span's ids as the connection
// sees them now, each whole (id, time and readings as stored, comment);
// with `into`, those entries packed into it too. nullopt on a failed read.
std::optional<LogImportedSpan> readSpan(sqlite3 *db, qint64 afterId, qint64 lastId,
                                        QByteArray *into = nullptr);

// One entry of a batch, every column as stored.
struct PackedEntry {
    qint64 id = 0;
    QByteArray testedAt, ph, temp, calcium, alkalinity, comment;
    double values[4] = {};   // ph_value, temp_value, calcium_value, alkalinity_value
};
// Calls `visit` with each entry of a batch in id order; false stops.
bool forEachPacked(const QByteArray &packed, const std::function<bool(const PackedEntry &)> &visit);

} // namespace tw

Q_DECLARE_METATYPE(tw::LogChange)
Q_DECLARE_METATYPE(tw::LogImportedSpan)
