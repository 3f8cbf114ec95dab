// The entries an import added, known by a digest, taken back out and put
// back (TestLog::takeBackImport, putBackImport), and the test of an entry
// against the one a window showed. Each bulk step is one transaction on a
// connection of its own, as the import was, behind the same progress.
#include "log/LogChanges.h"

#include "log/SideTransaction.h"
#include "log/TestLog.h"

#include <sqlite3.h>

#include <cstring>

namespace tw {

namespace {

// readSpan takes these columns by position (0 the id, 1 to 6 texts, 7 to 10 numbers) and packs
// them in this order. forEachPacked and the INSERT in putBackImport repeat the order, so all of
// them must change together.
const char *const kSpanColumns =
    "id, tested_at, ph, temp, calcium, alkalinity, comment, ph_value, temp_value, calcium_value, "
    "alkalinity_value";

// One number that changes with any byte of any entry: eight bytes at a
// time, multiplied and folded (the pass over an import of a million
// entries is mostly SQLite's reading of the rows, not this).
struct Digest {
    quint64 value = 0x9e3779b97f4a7c15ull;
    void addWord(quint64 word)
    {
        // The multiplier is odd, so this step and the fold below can each be reversed: from the
        // same state, two different words never lead to the same value. The fold brings the high
        // bits down, where the next multiplication spreads them again.
        value = (value ^ word) * 0xff51afd7ed558ccdull;
        value ^= value >> 32;
    }
    void add(const void *bytes, size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(bytes);
        for (; size >= 8; p += 8, size -= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            addWord(word);
        }
        // At most seven bytes are left, so the marker and the bytes fit in one word. "7.4" gives
        // 0x80372e34 and an empty text gives 0x80; without the marker, leading zero bytes would
        // vanish.
        quint64 tail = 0x80;   // marks where the bytes end
        for (size_t i = 0; i < size; ++i)
            tail = tail << 8 | p[i];
        addWord(tail);
    }
};

void appendRaw(QByteArray &to, const void *bytes, size_t size)
{
    to.append(static_cast<const char *>(bytes), qsizetype(size));
}

// Copies the next `size` bytes and moves `at` past them. When too few are left it returns false,
// with `at` and `into` untouched.
bool readRaw(const QByteArray &from, qsizetype &at, void *into, size_t size)
{
    if (at + qsizetype(size) > from.size())
        return false;
    std::memcpy(into, from.constData() + at, size);
    at += qsizetype(size);
    return true;
}

bool readText(const QByteArray &from, qsizetype &at, QByteArray &into)
{
    quint32 size = 0;
    // The length is checked against what is left before the text is cut out, so a packed text that
    // ends early is reported rather than returned short.
    if (!readRaw(from, at, &size, sizeof size) || at + qsizetype(size) > from.size())
        return false;
    into = from.mid(at, size);
    at += size;
    return true;
}

} // namespace

bool isAsShown(const LogEntry &stored, const LogEntry &shown)
{
    // A comment cut for the list can only be compared as far as it was shown: "Added 20 g" matches
    // a stored "Added 20 g of soda".
    const bool comment = shown.commentComplete ? stored.comment == shown.comment
                                               : stored.comment.startsWith(shown.comment);
    return stored.id == shown.id && stored.testedAt == shown.testedAt
        && stored.readings == shown.readings && comment;
}

std::optional<LogImportedSpan> readSpan(sqlite3 *db, qint64 afterId, qint64 lastId, QByteArray *into)
{
    sqlite3_stmt *st = nullptr;
    // `afterId` itself is outside the span and `lastId` inside: 100 and 103 cover 101 to 103. The
    // order matters, because the digest depends on the sequence of the rows and the packed entries
    // keep it.
    const QByteArray sql = QByteArray("SELECT ") + kSpanColumns
        + " FROM main.entries WHERE id > ?1 AND id <= ?2 ORDER BY id";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return std::nullopt;
    }
    sqlite3_bind_int64(st, 1, afterId);
    sqlite3_bind_int64(st, 2, lastId);
    LogImportedSpan span{afterId, lastId, 0, 0};
    Digest digest;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(st, 0);
        digest.addWord(quint64(id));
        if (into)
            appendRaw(*into, &id, sizeof id);
        for (int column = 1; column <= 6; ++column) {
            // The text is asked for before its size: SQLite may convert the value to UTF-8 here,
            // and the byte count must be that of the converted form.
            const auto *text = sqlite3_column_text(st, column);
            const quint32 size = quint32(sqlite3_column_bytes(st, column));
            digest.add(text, size);   // its last word marks where it ends
            if (into) {
                // Each text is packed as a four-byte length and its bytes, between the eight-byte
                // id and the four eight-byte numbers. An entry whose texts are all empty takes 8 +
                // 24 + 32 = 64 bytes.
                appendRaw(*into, &size, sizeof size);
                appendRaw(*into, text, size);
            }
        }
        for (int column = 7; column <= 10; ++column) {
            const double value = sqlite3_column_double(st, column);
            // The number's exact bits are hashed, so no rounding can hide a change.
            quint64 bits;
            std::memcpy(&bits, &value, sizeof bits);
            digest.addWord(bits);
            if (into)
                appendRaw(*into, &value, sizeof value);
        }
        ++span.count;
    }
    sqlite3_finalize(st);
    // A read that broke off has hashed only some of the rows, so its digest must not be compared.
    // `into` may already hold entries by then, and the caller has to discard them.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    span.digest = digest.value;
    return span;
}

// False means either that the bytes ended inside an entry or that `visit` stopped; an empty batch
// gives true without a call. The same PackedEntry is refilled each time, so pointers into its
// texts hold only until `visit` returns.
bool forEachPacked(const QByteArray &packed, const std::function<bool(const PackedEntry &)> &visit)
{
    qsizetype at = 0;
    PackedEntry e;
    while (at < packed.size()) {
        QByteArray *texts[] = {&e.testedAt, &e.ph, &e.temp, &e.calcium, &e.alkalinity, &e.comment};
        if (!readRaw(packed, at, &e.id, sizeof e.id))
            return false;
        for (QByteArray *text : texts)
            if (!readText(packed, at, *text))
                return false;
        for (double &value : e.values)
            if (!readRaw(packed, at, &value, sizeof value))
                return false;
        if (!visit(e))
            return false;
    }
    return true;
}

LogResult<LogEntryBatch> TestLog::takeBackImport(const LogImportedSpan &span, const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The import could not be undone.");
    LogEntryBatch batch;
    batch.span = span;
    bool stale = false, done = false;
    LogResult<LogEntryBatch> out = withNotice(sideTransaction(
        {}, failedAction, keepGoing,
        [&](SideWork &work) -> QString {
            SqliteConnection &log = work.side;
            QByteArray packed;
            // Checking and packing share one pass inside the transaction that deletes, so what is
            // packed is exactly what was checked.
            const std::optional<LogImportedSpan> now = readSpan(log.handle(), span.afterId, span.lastId, &packed);
            if (!now) {
                work.failed = true;
                return {};
            }
            // One entry of three deleted changes the count; one edited leaves the count at three
            // but changes the digest.
            if (now->count != span.count || now->digest != span.digest) {
                stale = true;
                return kImportChangedElsewhere;
            }
            const QByteArray remove = QByteArray("DELETE FROM main.entries WHERE id > ")
                                          .append(QByteArray::number(span.afterId))
                                          .append(" AND id <= ")
                                          .append(QByteArray::number(span.lastId));
            // The callback returns the new total: 250 entries before and 3 deleted give 247. The
            // number of changes has to be read straight after the DELETE, before another statement
            // replaces it.
            LogSchema::withoutCounting(log.handle(), [&](std::optional<qint64> before) {
                work.failed = !log.run(remove.constData());
                return work.failed ? std::nullopt
                                   : std::optional<qint64>(before.value_or(0) - log.changes());
            });
            batch.packed = std::move(packed);
            // `done` is set by this hook and not by the work itself, so the batch is handed out
            // below only if the hook has run.
            work.after = [&] { done = true; };
            return {};
        },
        LogBulkWork::UndoingImport));
    if (stale) {
        // Set after the transaction has returned, so this text replaces any it gave, and `stale`
        // tells a changed log apart from a failure.
        out.error = kImportChangedElsewhere;
        out.stale = true;
    }
    if (!out.ok() || !done)
        return out;   // refused, failed, or stopped: nothing changed
    out.value = std::move(batch);
    emit reset();
    return out;
}

// Reverses takeBackImport by inserting the packed entries under their old ids, provided that no
// entry now has an id in the span.
LogResult<LogImportedSpan> TestLog::putBackImport(const LogEntryBatch &batch, const LogKeepGoing &keepGoing)
{
    const QString failedAction = QStringLiteral("The import could not be redone.");
    const LogImportedSpan &span = batch.span;
    bool stale = false, done = false;
    LogResult<LogImportedSpan> out = withNotice(sideTransaction(
        {}, failedAction, keepGoing,
        [&](SideWork &work) -> QString {
            SqliteConnection &log = work.side;
            const QByteArray taken = QByteArray("SELECT count(*) FROM main.entries WHERE id > ")
                                         .append(QByteArray::number(span.afterId))
                                         .append(" AND id <= ")
                                         .append(QByteArray::number(span.lastId));
            const qint64 there = log.value(taken.constData());
            // 0 lets the insert go on, a positive count means that the ids are in use, and a
            // negative one that the count could not be read.
            if (there != 0) {
                work.failed = there < 0;
                stale = there > 0;
                return stale ? kImportChangedElsewhere : QString();
            }
            sqlite3_stmt *st = nullptr;
            // A failed prepare is not handled here: `rc` makes the first visit below stop at once,
            // and the check after the loop then marks the work as failed.
            int rc = sqlite3_prepare_v2(log.handle(),
                                        "INSERT INTO main.entries (id, tested_at, ph, temp, calcium, "
                                        "alkalinity, comment, ph_value, temp_value, calcium_value, "
                                        "alkalinity_value) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        -1, &st, nullptr);
            LogSchema::withoutCounting(log.handle(), [&](std::optional<qint64> before) {
                qint64 added = 0;
                forEachPacked(batch.packed, [&](const PackedEntry &e) {
                    if (rc != SQLITE_OK || work.stopAsked)
                        return false;
                    sqlite3_bind_int64(st, 1, e.id);
                    const QByteArray *texts[] = {&e.testedAt, &e.ph, &e.temp, &e.calcium, &e.alkalinity, &e.comment};
                    // Parameters 2 to 7 are the texts and 8 to 11 the numbers. SQLITE_STATIC makes
                    // SQLite use the bytes in place, which works because the row is stepped before
                    // the entry is refilled.
                    for (int i = 0; i < 6; ++i)
                        sqlite3_bind_text(st, 2 + i, texts[i]->constData(), int(texts[i]->size()), SQLITE_STATIC);
                    for (int i = 0; i < 4; ++i)
                        sqlite3_bind_double(st, 8 + i, e.values[i]);
                    rc = sqlite3_step(st);
                    // The statement must be reset before it can be bound again. A failed step
                    // keeps its own code in `rc`, which ends the loop at the next entry.
                    rc = rc == SQLITE_DONE ? sqlite3_reset(st) : rc;
                    added += rc == SQLITE_OK;
                    return true;
                });
                // The result of forEachPacked is not looked at, because the count covers it: a
                // stop or a batch cut short leaves `added` below `span.count`.
                work.failed = rc != SQLITE_OK || added != span.count;
                return work.failed ? std::nullopt : std::optional<qint64>(before.value_or(0) + added);
            });
            sqlite3_finalize(st);
            if (rc != SQLITE_OK)
                log.take(rc);
            work.after = [&] { done = true; };
            return {};
        },
        LogBulkWork::RedoingImport));
    if (stale) {
        out.error = kImportChangedElsewhere;
        out.stale = true;
    }
    if (!out.ok() || !done)
        return out;
    // The old span still describes these entries, since ids, texts and numbers went back as they
    // were packed, so takeBackImport can check against it again.
    out.value = span;
    emit reset();
    return out;
}

} // namespace tw
