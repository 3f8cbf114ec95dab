// Whether a copy of a log (a backup chosen for a restore or an import, or
// one Back up has just made) may be used, judged by the rules every entry
// written by Append meets: a file is a Tidewell log only if its entries'
// table is a plain table with Tidewell's columns and it holds no view and no
// trigger but the counter's; every entry keeps the rules of
// core/EntryRules.h, its time in the stored form and the numbers stored
// beside its readings theirs; the file is
// whole (quick_check), and for a restore its indexes hold exactly its
// entries. The judging runs on threads of its own and stops when asked.
// What a usable copy still needs to be exactly a log of this Tidewell's (an
// earlier Tidewell's missing index, numbers near the end of their range) is
// then made in the copy, never in the file the user chose.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

namespace tw {

class LogFile;

// Entries numbered beyond this are numbered afresh when they come into the
// log: half the range, more than any log can use up, so that numbers are
// never exhausted (SQLite then fails every insert as if the disk were full).
inline constexpr std::int64_t kHighestKeptId = std::int64_t(1) << 62;

struct CopyJudgement {
    QString why;          // empty: it may be used; else why not, for the user
    int code = 0;         // SQLite's primary code when it could not be read
    bool stopped = false;
    qint64 entries = 0;
    // What it needs before it is exactly a log of this Tidewell's.
    bool rebuild = false;   // entry by entry: its table, encoding, page size or numbers are not ours
    bool fixUp = false;     // in place: pieces missing or foreign but harmless, the counter wrong
    bool reindex = false;   // its indexes do not hold exactly its entries
};

enum class Judging {
    Entries,              // for Back up: the file whole, every entry as Append writes it
    EntriesAndIndexes,    // for a backup to come into the log: its indexes too
};

// Judges the copy at `copy`, a file of the caller's own; `pageSize` is the
// log's (0: any).
CopyJudgement judgeCopy(const QString &copy, Judging depth, int pageSize, const std::atomic<bool> &stop);

// Makes the judged copy at `copy` exactly a log of this Tidewell's, in place
// or made again under a new working name of `log`'s (then `copy` is
// changed to it, the old file removed); why not, or empty.
QString makeCopyExact(QString &copy, const CopyJudgement &judged, int pageSize, const LogFile &log,
                      const std::atomic<bool> &stop);

} // namespace tw
