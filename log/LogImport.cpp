// TestLog's Import: the entries of a backup, or the rows of a CSV file read
// a record at a time (core/CsvImport.h), added in one transaction on a
// connection of its own, but not those equal (time, readings and comment)
// to one the log held before. A large import drops the indexes of the
// orders other than by time and makes them again once, at the end: keeping
// them up row by row, in an order the rows do not come in, is what made a
// million rows take half a minute.
#include "log/LogCopies.h"

#include "log/LogErrors.h"
#include "log/SideTransaction.h"
#include "log/SqliteConnection.h"
#include "log/TestLog.h"

#include "core/CsvImport.h"
#include "core/LooseValue.h"
#include "core/StoredTime.h"

#include <QDateTime>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tw {

namespace {

// Below this many rows, the indexes of the other orders are kept up as
// the rows go in; from it on, they are dropped and made again at the end
// once the rows are many beside the log's own (making them sorts every
// entry of the log once).
constexpr qint64 kRowsBeforeRebuild = 20000;
constexpr qint64 kRebuildWhenTimes = 4;
// The page cache of the import's connection, in KiB: a bulk insert into
// large indexes reads far less with it.
constexpr int kImportCacheKiB = 32 * 1024;
// And while the indexes are made again. SQLite's sorter sorts runs of the
// cache's size: a large run is one long sort on one thread that waits on
// memory, small ones are sorted on the sorter's threads and merged, two to
// three times as fast here, in a tenth of the memory.
constexpr int kIndexSortCacheKiB = 2 * 1024;

const char *const kEntryColumnsNoId =
    "tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment";

// Added unless equal to an entry the log held before this import: entries
// repeated within the file itself are all added, as they were there. Two
// statements, not one INSERT … SELECT … WHERE NOT EXISTS: SQLite keeps a
// statement journal for every run of that, six writes a row.
const char *const kHeldBefore =
    "SELECT 1 FROM main.entries WHERE tested_at = ?1 AND id <= ?7 AND ph = ?2 AND temp = ?3 "
    "AND calcium = ?4 AND alkalinity = ?5 AND comment = ?6";
const char *const kInsertRow =
    "INSERT INTO main.entries (tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
    "calcium_value, alkalinity_value, comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

Statement prepared(sqlite3 *db, const char *sql, int &rc)
{
    sqlite3_stmt *st = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    return Statement(st, sqlite3_finalize);
}

// A reading kept as typed, trimmed as Append trims it.
std::string trimmed(const std::string &text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    // Past a blank of another script only QString knows where it ends.
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if ((from < to && !plain(text[from])) || (to > from && !plain(text[to - 1])))
        return QString::fromStdString(text).trimmed().toStdString();
    return text.substr(from, to - from);
}

// The rows of a list, for callers that have them all (a second process in
// the tests, small fixtures).
class ListedRows : public ImportedRows {
public:
    explicit ListedRows(const std::vector<ImportedRow> &rows) : m_rows(rows) {}
    bool next(ImportedRow &row) override
    {
        if (m_next >= m_rows.size())
            return false;
        row = m_rows[m_next++];
        return true;
    }
    bool whole() const override { return true; }

private:
    const std::vector<ImportedRow> &m_rows;
    std::size_t m_next = 0;
};

// The rows of another read ahead on a thread of their own, a batch at a
// time, so that reading and checking the file goes on while SQLite writes.
// Memory stays bounded: at most a few batches wait. A stop asked (Cancel)
// ends the wait for the next batch and the source's reading, even when the
// source has no row to give (every line refused, a file without end).
class ReadAheadRows : public ImportedRows {
public:
    ReadAheadRows(ImportedRows &source, const std::atomic<bool> &stopAsked)
        : m_source(source), m_stopAsked(stopAsked), m_thread([this] { run(); })
    {
    }
    ~ReadAheadRows() override
    {
        bool reading = false;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            reading = !m_ended;
        }
        // A source read to its end keeps its whole() for the caller.
        if (reading)
            m_source.stop();
        m_changed.notify_all();
        m_thread.join();
    }

    bool next(ImportedRow &row) override
    {
        if (m_at >= m_batch.size()) {
            std::unique_lock lock(m_mutex);
            while (!m_changed.wait_for(lock, kLookForStop, [this] { return !m_ready.empty() || m_ended; }))
                if (m_stopAsked)
                    return false;
            if (m_ready.empty())
                return false;
            m_batch = std::move(m_ready.front());
            m_ready.pop_front();
            m_at = 0;
            lock.unlock();
            m_changed.notify_all();
        }
        row = std::move(m_batch[m_at++]);
        return true;
    }
    // Asked once next() has said false: the source has ended by then.
    bool whole() const override { return m_source.whole(); }

private:
    static constexpr std::size_t kBatchRows = 512;
    static constexpr std::size_t kBatchesAhead = 4;
    static constexpr std::chrono::milliseconds kLookForStop{10};

    void run()
    {
        for (;;) {
            std::vector<ImportedRow> batch(kBatchRows);
            std::size_t n = 0;
            while (n < kBatchRows && m_source.next(batch[n]))
                ++n;
            batch.resize(n);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ready.size() < kBatchesAhead || m_stop; });
            if (m_stop)
                return;
            if (n > 0)
                m_ready.push_back(std::move(batch));
            if (n < kBatchRows)
                m_ended = true;
            lock.unlock();
            m_changed.notify_all();
            if (n < kBatchRows)
                return;
        }
    }

    ImportedRows &m_source;
    const std::atomic<bool> &m_stopAsked;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<ImportedRow>> m_ready;
    bool m_ended = false;
    bool m_stop = false;
    std::vector<ImportedRow> m_batch;   // the consumer's own
    std::size_t m_at = 0;
    std::thread m_thread;   // last: starts once the rest is built
};

// The first and last stored time of the log, none when it is empty.
int timesHeld(sqlite3 *db, std::optional<std::string> &earliest, std::optional<std::string> &latest)
{
    int rc = SQLITE_OK;
    const Statement range = prepared(db,
        // Each alone, so that each is one look along the time's index.
        "SELECT (SELECT min(tested_at) FROM main.entries), (SELECT max(tested_at) FROM main.entries)", rc);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(range.get());
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    const auto textAt = [&](int column) -> std::optional<std::string> {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(range.get(), column));
        if (!text)
            return std::nullopt;
        return std::string(text, std::size_t(sqlite3_column_bytes(range.get(), column)));
    };
    earliest = textAt(0);
    latest = textAt(1);
    return SQLITE_OK;
}

// `sql` run to its end, the two times bound to ?1 and ?2 if there are any.
bool runWithin(SqliteConnection &log, const QByteArray &sql, const std::optional<std::string> &earliest,
               const std::optional<std::string> &latest)
{
    int rc = SQLITE_OK;
    const Statement st = prepared(log.handle(), sql.constData(), rc);
    if (rc == SQLITE_OK && earliest && latest) {
        sqlite3_bind_text(st.get(), 1, earliest->data(), int(earliest->size()), SQLITE_STATIC);
        sqlite3_bind_text(st.get(), 2, latest->data(), int(latest->size()), SQLITE_STATIC);
    }
    while (rc == SQLITE_OK && (rc = sqlite3_step(st.get())) == SQLITE_ROW)
        rc = SQLITE_OK;
    if (rc == SQLITE_DONE)
        return true;
    log.take(rc);
    return false;
}

// Rows inserted by one statement: a statement's start and end for each row
// was a third of the rows' time.
constexpr std::size_t kRowsPerInsert = 64;

// A row read and checked, waiting to be inserted with the next ones.
struct PendingRow {
    std::string time;
    std::string texts[4];   // in the readings' field order
    double values[4] = {};
    std::string comment;
};

// `row` bound as the `at`-th row of an insert of kInsertRow's columns.
void bindRow(sqlite3_stmt *insert, int at, const PendingRow &row)
{
    const int first = at * 10 + 1;
    sqlite3_bind_text(insert, first, row.time.data(), int(row.time.size()), SQLITE_STATIC);
    for (int i = 0; i < 4; ++i) {
        sqlite3_bind_text(insert, first + 1 + i, row.texts[i].data(), int(row.texts[i].size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, first + 5 + i, row.values[i]);
    }
    sqlite3_bind_text(insert, first + 9, row.comment.data(), int(row.comment.size()), SQLITE_STATIC);
}

int stepOnce(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    return rc == SQLITE_DONE ? sqlite3_reset(st) : rc;
}

// The first `count` of `pending` inserted in their order: by `many` when
// they fill it, else one by one.
int insertPending(sqlite3_stmt *many, sqlite3_stmt *one, const std::vector<PendingRow> &pending, std::size_t count)
{
    if (count == kRowsPerInsert) {
        for (std::size_t i = 0; i < count; ++i)
            bindRow(many, int(i), pending[i]);
        return stepOnce(many);
    }
    int rc = SQLITE_OK;
    for (std::size_t i = 0; i < count && rc == SQLITE_OK; ++i) {
        bindRow(one, 0, pending[i]);
        rc = stepOnce(one);
    }
    return rc;
}

// The rows one by one into the log; why one cannot be an entry, or empty
// (work.failed on an error). `rebuild` is asked, with the rows offered so
// far, each time they have doubled from kRowsBeforeRebuild on, until it
// drops the indexes.
QString insertRows(SideWork &work, ImportedRows &rows, qint64 newestBefore, qint64 &offered,
                   qint64 &added, const std::function<bool(qint64 offered)> &rebuild)
{
    SqliteConnection &log = work.side;
    int rc = SQLITE_OK;
    const Statement held = prepared(log.handle(), kHeldBefore, rc);
    const Statement insertOne = prepared(log.handle(), kInsertRow, rc);
    std::string many = kInsertRow;
    for (std::size_t i = 1; i < kRowsPerInsert; ++i)
        many += ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    const Statement insertMany = prepared(log.handle(), many.c_str(), rc);
    if (rc == SQLITE_OK)
        sqlite3_bind_int64(held.get(), 7, newestBefore);
    // The times the log held before, as SQLite orders text: a row timed
    // outside them cannot be there already, and is not looked for (into a
    // new or small log, most rows).
    std::optional<std::string> earliest, latest;
    if (rc == SQLITE_OK)
        rc = timesHeld(log.handle(), earliest, latest);
    ImportedRow r;
    std::vector<PendingRow> pending(kRowsPerInsert);
    std::size_t waiting = 0;
    const auto insertWaiting = [&] {
        rc = insertPending(insertMany.get(), insertOne.get(), pending, waiting);
        if (rc == SQLITE_OK)
            added += qint64(waiting);
        waiting = 0;
    };
    qint64 nextLook = kRowsBeforeRebuild;
    while (rc == SQLITE_OK && !work.stopAsked && rows.next(r)) {
        const std::optional<StoredTime> when = StoredTime::fromSeconds(r.testedAt);
        if (!when)
            return QStringLiteral("Line %1: the time lies outside the years 0001 to 9999.").arg(r.line);
        // Made in the next free place of the batch; kept there unless the
        // log holds it already.
        PendingRow &row = pending[waiting];
        row.time = when->text();
        // In the readings' field order, as the columns are.
        for (std::size_t i = 0; i < 4; ++i)
            row.texts[i] = trimmed(r.row.readings.*kReadingFields<std::string>[i]);
        for (int i = 0; i < 4; ++i) {
            const std::optional<double> value = parseNumber(row.texts[i]);
            if (!value)
                return QStringLiteral("Line %1: the reading \"%2\" is not a number.")
                    .arg(r.line)
                    .arg(QString::fromStdString(row.texts[i]));
            row.values[i] = *value;
        }
        row.comment.swap(r.row.comment);
        bool already = false;
        if (earliest && *earliest <= row.time && row.time <= *latest) {
            sqlite3_stmt *look = held.get();
            sqlite3_bind_text(look, 1, row.time.data(), int(row.time.size()), SQLITE_STATIC);
            for (int i = 0; i < 4; ++i)
                sqlite3_bind_text(look, 2 + i, row.texts[i].data(), int(row.texts[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(look, 6, row.comment.data(), int(row.comment.size()), SQLITE_STATIC);
            rc = sqlite3_step(look);
            already = rc == SQLITE_ROW;
            rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? sqlite3_reset(look) : rc;
        }
        if (rc == SQLITE_OK && !already && ++waiting == pending.size())
            insertWaiting();
        if (++offered == nextLook && rc == SQLITE_OK) {
            nextLook *= 2;
            if (!rebuild(offered))
                rc = sqlite3_errcode(log.handle());
        }
    }
    if (rc == SQLITE_OK && !work.stopAsked && waiting > 0)
        insertWaiting();
    if (rc != SQLITE_OK) {
        log.take(rc);
        work.failed = true;
    }
    return {};
}

} // namespace

LogResult<LogImported> TestLog::importInto(const QString &attach, ImportedRows *rows,
                                           const QString &failedAction, const LogKeepGoing &keepGoing)
{
    LogImported imported;
    imported.stopped = true;
    std::optional<LogImportedSpan> span;   // what it added, for its undo
    bool notWhole = false;
    LogResult<LogImported> out = withNotice(sideTransaction(
        attach, failedAction, keepGoing, [&](SideWork &work) -> QString {
            SqliteConnection &log = work.side;
            log.run(QByteArray("PRAGMA cache_size = -").append(QByteArray::number(kImportCacheKiB)).constData());
            // Making the indexes again sorts the whole log once each: on
            // several threads where there are.
            log.run("PRAGMA threads = 4");
            const qint64 newestBefore = log.value("SELECT coalesce(max(id), 0) FROM main.entries");
            const std::optional<qint64> counted = LogSchema::countedEntries(log.handle());
            const qint64 held = counted ? *counted : log.value("SELECT count(*) FROM main.entries");
            bool dropped = false;
            // False only when dropping them failed.
            const auto dropIndexesFor = [&](qint64 coming) {
                if (dropped || coming < kRowsBeforeRebuild || held > kRebuildWhenTimes * coming)
                    return true;
                dropped = LogSchema::dropSortIndexes(log.handle());
                return dropped;
            };
            QString refused;
            qint64 offered = 0;
            LogSchema::withoutCounting(log.handle(), [&](std::optional<qint64> before) {
                work.failed = newestBefore < 0 || held < 0;
                if (work.failed)
                    return std::optional<qint64>();
                if (rows) {
                    bool sourceEnded = false;
                    {
                        ReadAheadRows ahead(*rows, work.stopAsked);
                        refused = insertRows(work, ahead, newestBefore, offered, imported.added,
                                             dropIndexesFor);
                        sourceEnded = refused.isEmpty() && !work.failed && !work.stopAsked;
                    }
                    notWhole = sourceEnded && !rows->whole();
                } else {
                    offered = log.value("SELECT count(*) FROM incoming.entries");
                    // As for the rows of a CSV file: one timed outside the
                    // times the log held is not looked for.
                    std::optional<std::string> earliest, latest;
                    const int timesRc = timesHeld(log.handle(), earliest, latest);
                    const QString notThere = earliest
                        ? QStringLiteral("WHERE i.tested_at < ?1 OR i.tested_at > ?2 OR NOT EXISTS (SELECT 1 "
                                         "FROM main.entries AS m WHERE m.tested_at = i.tested_at AND m.id <= %1 "
                                         "AND m.ph = i.ph AND m.temp = i.temp AND m.calcium = i.calcium AND "
                                         "m.alkalinity = i.alkalinity AND m.comment = i.comment) ")
                              .arg(newestBefore)
                        : QString();
                    const QByteArray insert = QStringLiteral("INSERT INTO main.entries (%1) SELECT %1 FROM "
                                                             "incoming.entries AS i %2ORDER BY i.tested_at, i.id")
                                                  .arg(QLatin1String(kEntryColumnsNoId), notThere)
                                                  .toUtf8();
                    work.failed = offered < 0 || timesRc != SQLITE_OK || !dropIndexesFor(offered)
                        || !runWithin(log, insert, earliest, latest);
                    imported.added = log.changes();
                }
                imported.alreadyThere = offered - imported.added;
                const bool goingOn = !work.failed && !work.stopAsked && !notWhole && refused.isEmpty();
                if (goingOn && dropped)
                    work.failed = !log.run(QByteArray("PRAGMA cache_size = -")
                                               .append(QByteArray::number(kIndexSortCacheKiB))
                                               .constData())
                        || !LogSchema::createSortIndexes(log.handle());
                if (!goingOn || work.failed)
                    return std::optional<qint64>();
                return std::optional<qint64>(before.value_or(held) + imported.added);
            });
            if (notWhole)
                return QStringLiteral("Some lines cannot be entries.");   // told from the rows
            if (!refused.isEmpty() || work.failed)
                return refused;
            if (imported.added > 0)
                span = readSpan(log.handle(), newestBefore,
                                log.value("SELECT coalesce(max(id), 0) FROM main.entries"));
            work.after = [&] { imported.stopped = false; };
            return {};
        }, LogBulkWork::Importing));
    if (notWhole) {
        LogResult<LogImported> refusedRows(LogStatus{{}, out.notice});
        refusedRows.value.refused = true;
        return refusedRows;
    }
    if (!out.ok())
        return out;
    out.value = imported;
    if (imported.added > 0 && !imported.stopped) {
        if (span)
            emit entriesImported(*span);
        emit reset();
    }
    return out;
}

LogResult<LogImported> TestLog::importFrom(const LogBackupCopy &backup, const LogKeepGoing &keepGoing)
{
    return importInto(backup.copy(), nullptr,
                      QStringLiteral("Nothing was imported from %1.").arg(shown(backup.source())),
                      keepGoing);
}

LogResult<LogImported> TestLog::importRows(ImportedRows &rows, const LogKeepGoing &keepGoing)
{
    return importInto({}, &rows, QStringLiteral("Nothing was imported."), keepGoing);
}

LogResult<LogImported> TestLog::importRows(const std::vector<ImportedRow> &rows, const LogKeepGoing &keepGoing)
{
    ListedRows listed(rows);
    return importRows(listed, keepGoing);
}

} // namespace tw
