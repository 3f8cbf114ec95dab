// Whether a copy of a log (a backup chosen for a restore or an import, or
// one Back up has just made) may be used, judged by the rules every entry
// written by Append meets: a file is a Tidewell log only if its entries'
// table is a plain table with Tidewell's columns and it holds no view and no
// trigger but the counter's; every entry keeps the rules of
// core/EntryRules.h, its time in the stored form and the numbers stored
// beside its readings theirs; the file is
// whole (quick_check), and for a restore its indexes hold exactly its
// entries. The judging runs on threads of its own, as many as there are
// cores, much of it inside SQLite (functions it calls for each row), and
// stops when asked.
// What a usable copy still needs to be exactly a log of this Tidewell's (an
// earlier Tidewell's missing index, numbers near the end of their range) is
// then made in the copy, never in the file the user chose. The judging is
// BackupJudge.cpp's, the indexes' comparison IndexCheck.cpp's, the making
// exact CopyExact.cpp's; what they share, JudgeParts.h.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

class LogFile;

// Entries numbered beyond this are numbered afresh when they come into the
// log: half the range, more than any log can use up, so that numbers are
// never exhausted (SQLite then fails every insert as if the disk were full).
inline constexpr std::int64_t kHighestKeptId = std::int64_t(1) << 62;

// The copy's entries as its indexes should hold them (an order-free sum of
// each index's (entry, key) pairs, keyed afresh for every judging, so that
// an index holding other pairs cannot be made to match): read with the
// entries, compared with the indexes later (indexesHoldTheEntries).
struct IndexFingerprints;

struct CopyJudgement {
    QString why;          // empty: it may be used; else why not, for the user
    int code = 0;         // SQLite's primary code when it could not be read
    bool stopped = false;
    qint64 entries = 0;
    // What it needs before it is exactly a log of this Tidewell's.
    bool rebuild = false;   // entry by entry: its table, encoding, page size or numbers are not ours
    bool fixUp = false;     // in place: pieces missing or foreign but harmless, the counter wrong
    // Asked for, of a copy whose indexes are kept (not made again).
    std::shared_ptr<const IndexFingerprints> fingerprints;
};

// Judges the copy at `copy`, a file of the caller's own; `pageSize` is the
// log's (0: any). With `fingerprints`, for a copy that is to become the
// log, its entries' fingerprints too. With `begun`, the file may be live:
// every connection of the judging begins its read first, then `begun` is
// called (the caller holding the write lock meanwhile makes that one
// moment), then the judging goes on.
CopyJudgement judgeCopy(const QString &copy, int pageSize, const std::atomic<bool> &stop,
                        bool fingerprints = false, const std::function<void()> &begun = {});

// Whether the indexes of the judged copy at `copy` hold exactly its
// entries, in their order; nullopt when stopped or it could not be read.
std::optional<bool> indexesHoldTheEntries(const QString &copy, const IndexFingerprints &fingerprints,
                                          const std::atomic<bool> &stop);

// Makes the judged copy at `copy` exactly a log of this Tidewell's, in place
// or made again under a new working name of `log`'s (then `copy` is
// changed to it, the old file removed); why not, or empty.
QString makeCopyExact(QString &copy, const CopyJudgement &judged, int pageSize, const LogFile &log,
                      const std::atomic<bool> &stop);
// Makes the copy's indexes again from its entries; why not, or empty.
QString rebuildIndexes(const QString &copy, const std::atomic<bool> &stop);

} // namespace tw
