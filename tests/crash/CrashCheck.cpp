/*
 * Judges one file-system state left by a power cut: checkState takes the folder it was written to
 * and what the command promised, and returns the faults it finds. It opens the log through TestLog
 * as a next run would, reads the same file over a separate read-only SQLite connection, and
 * compares the entries with the states allowed before or after confirmation. The found entries and
 * the copies are read first, because the check then appends an entry and may make a backup to see
 * that the log still works. Expectation is converted to and from JSON here, so the promise can be
 * kept beside the trace.
 */
#include "CrashCheck.h"

#include "log/LogSchema.h"
#include "log/TestLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

namespace tw::crash {

namespace {

// A read-only SQLite connection of the checker's own.
class Raw {
public:
    explicit Raw(const QString &path)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY,
                               nullptr);
        // The checks read the log while TestLog still has it open, so a lock is waited for up to
        // 2000 ms instead of failing the read at once.
        if (m_db)
            sqlite3_busy_timeout(m_db, 2000);
    }
    ~Raw() { sqlite3_close(m_db); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no memory"); }

    // Every row of a statement, each column as text; nullopt on an error.
    std::optional<QList<QStringList>> rows(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (!ok() || sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return std::nullopt;
        }
        QList<QStringList> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            // A NULL column becomes a null QString, which compares equal to an empty one, so later
            // comparisons do not tell the two apart.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            out << row;
        }
        sqlite3_finalize(st);
        // The loop ends on any code but a row, so SQLITE_DONE alone proves that the whole result
        // was read; after an error the rows gathered so far are dropped rather than passed off as
        // complete.
        if (rc != SQLITE_DONE)
            return std::nullopt;
        return out;
    }

    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
};

// Gives exactly "ok" for a whole database, which is what the callers compare with; otherwise the
// complaints joined by semicolons, or SQLite's message when the check could not run.
QString integrityOf(const QString &path)
{
    Raw db(path);
    const auto r = db.rows("PRAGMA integrity_check");
    if (!r)
        return db.error();
    QStringList lines;
    for (const QStringList &row : *r)
        lines << row.value(0);
    return lines.join(QStringLiteral("; "));
}

// The counter's value, whole (its table and triggers as made) and equal to
// the entries' count; otherwise what is wrong.
QString counterFault(const QString &path, bool mustBeWhole)
{
    // With `mustBeWhole` false a log without the counter table passes, but a table that exists
    // must still agree with the entries. With it true the table must exist and satisfy LogSchema
    // too.
    Raw db(path);
    const auto count = db.rows("SELECT count(*) FROM entries");
    if (!count)
        return QStringLiteral("the entries cannot be counted: %1").arg(db.error());
    const auto table = db.rows("SELECT count(*) FROM sqlite_master WHERE name = 'entries_count'");
    if (table && table->value(0).value(0) == QLatin1String("0"))
        return mustBeWhole ? QStringLiteral("the entry counter is missing") : QString();
    const auto n = db.rows("SELECT n FROM entries_count");
    if (!n || n->size() != 1)
        return QStringLiteral("the entry counter has %1 rows").arg(n ? n->size() : -1);
    if (n->value(0).value(0) != count->value(0).value(0))
        return QStringLiteral("the entry counter says %1, the log holds %2")
            .arg(n->value(0).value(0), count->value(0).value(0));
    if (mustBeWhole && !LogSchema::countedEntries(db.handle()))
        return QStringLiteral("the entry counter is not whole (a trigger missing)");
    return {};
}

QString describeDifference(const Rows &got, const QList<Rows> &allowed)
{
    // Against the nearest allowed state: what is missing, extra or changed.
    QString best;
    // The shortest text wins, as fewer ids mean a nearer state. Found ids 1 2 3 give extra [3]
    // against 1 2, and missing [4] against 1 2 3 4; the texts are equally long, so the first is
    // kept.
    for (const Rows &want : allowed) {
        QHash<QString, Row> byId;
        for (const Row &r : got)
            byId.insert(r.value(0), r);
        QStringList missing, changed, extra;
        for (const Row &w : want) {
            const auto it = byId.find(w.value(0));
            if (it == byId.end())
                missing << w.value(0);
            else if (*it != w)
                changed << w.value(0);
            byId.remove(w.value(0));
        }
        for (auto it = byId.begin(); it != byId.end(); ++it)
            extra << it.key();
        const QString text = QStringLiteral("%1 entries; against %2 expected: missing [%3], changed [%4], extra [%5]")
                                 .arg(got.size())
                                 .arg(want.size())
                                 .arg(missing.join(QLatin1Char(' ')), changed.join(QLatin1Char(' ')),
                                      extra.join(QLatin1Char(' ')));
        if (best.isEmpty() || text.size() < best.size())
            best = text;
    }
    return best;
}

// Working names (".<name>.new-<pid>-<n>") and journals without their file.
QStringList leftovers(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')) && name.contains(QLatin1String(".new-")))
            out << name;
        // A journal beside its file is normal, so it counts only when the name without the suffix
        // is gone: "a.sqlite-wal" is reported if "a.sqlite" does not exist.
        for (const char *suffix : {"-journal", "-wal"})
            if (name.endsWith(QLatin1String(suffix))
                && !dir.exists(name.chopped(int(qstrlen(suffix)))))
                out << name;
    }
    return out;
}

} // namespace

// Rows are later compared as plain lists, so the column order and the ORDER BY matter: equal logs
// must give equal lists. The id has to stay first because describeDifference finds entries by it.
std::optional<Rows> readRows(const QString &path, QString *error)
{
    Raw db(path);
    const auto r = db.rows("SELECT id, tested_at, ph, temp, calcium, alkalinity, comment FROM entries "
                           "ORDER BY id");
    if (!r && error)
        *error = db.error();
    return r;
}

QJsonArray toJson(const Rows &rows)
{
    QJsonArray out;
    for (const Row &r : rows)
        out.append(QJsonArray::fromStringList(r));
    return out;
}

Rows rowsFromJson(const QJsonArray &array)
{
    Rows out;
    for (const QJsonValue &v : array) {
        Row r;
        for (const QJsonValue &c : v.toArray())
            r << c.toString();
        out << r;
    }
    return out;
}

QJsonObject Expectation::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("log")] = log;
    o[QStringLiteral("before")] = crash::toJson(before);
    o[QStringLiteral("after")] = crash::toJson(after);
    QJsonArray cs;
    for (const Copy &c : copies) {
        QJsonObject j;
        j[QStringLiteral("path")] = c.path;
        j[QStringLiteral("entries")] = crash::toJson(c.entries);
        j[QStringLiteral("target")] = c.target;
        // The key is written only when a backup replaced something. An older backup without
        // entries is a different promise from no older backup, so fromJson tests for the key and
        // not for an empty array.
        if (c.old)
            j[QStringLiteral("old")] = crash::toJson(*c.old);
        cs.append(j);
    }
    o[QStringLiteral("copies")] = cs;
    o[QStringLiteral("workFolders")] = QJsonArray::fromStringList(workFolders);
    if (!nextBackup.isEmpty())
        o[QStringLiteral("nextBackup")] = nextBackup;
    return o;
}

Expectation Expectation::fromJson(const QJsonObject &o)
{
    Expectation e;
    e.log = o[QStringLiteral("log")].toString();
    e.before = rowsFromJson(o[QStringLiteral("before")].toArray());
    e.after = rowsFromJson(o[QStringLiteral("after")].toArray());
    for (const QJsonValue &v : o[QStringLiteral("copies")].toArray()) {
        const QJsonObject j = v.toObject();
        Copy c;
        c.path = j[QStringLiteral("path")].toString();
        c.entries = rowsFromJson(j[QStringLiteral("entries")].toArray());
        c.target = j[QStringLiteral("target")].toBool();
        if (j.contains(QStringLiteral("old")))
            c.old = rowsFromJson(j[QStringLiteral("old")].toArray());
        e.copies << c;
    }
    for (const QJsonValue &v : o[QStringLiteral("workFolders")].toArray())
        e.workFolders << v.toString();
    e.nextBackup = o[QStringLiteral("nextBackup")].toString();
    return e;
}

// Faults that leave nothing further to compare return at once; the others are gathered, so one
// state can report several. The append below changes the files under `root`, so the same folder
// cannot be checked twice as the same state.
QStringList checkState(const QString &root, const Expectation &e, bool confirmed, bool *setAsideOut)
{
    QStringList faults;
    const QString logPath = root + QLatin1Char('/') + e.log;
    // Before confirmation the command may have happened or not: a log of 12 entries gaining one
    // may hold 12 or 13. Once confirmed, 13 is required.
    const QList<Rows> allowed = confirmed ? QList<Rows>{e.after} : QList<Rows>{e.before, e.after};
    Rows found;
    bool setAside = false;
    {
        // The inner block ends this TestLog's life before the file is read again and the folders
        // are searched for leftovers.
        TestLog log(logPath);
        // The next run's first look at the log.
        const LogStatus opened = log.openForReading();
        if (!opened.ok())
            return {QStringLiteral("Tidewell could not open the log: %1").arg(opened.error)};
        setAside = !opened.notice.isEmpty();
        LogResult<QList<LogEntry>> listed = log.entries();
        if (!listed.ok()) {
            // Damage a read runs into is set aside by the next open, as the
            // window's next command would.
            const LogStatus again = log.openForReading();
            // The second open must both succeed and give a notice. Without a notice nothing was
            // set aside, and the failed read stands as the fault.
            if (!again.ok() || again.notice.isEmpty())
                return {QStringLiteral("Tidewell could not read the log, nor set it aside: %1")
                            .arg(again.ok() ? listed.error : again.error)};
            setAside = true;
            listed = log.entries();
            if (!listed.ok())
                return {QStringLiteral("Tidewell could not read the log it began: %1").arg(listed.error)};
        }
        if (setAsideOut)
            *setAsideOut = setAside;

        // A log file that does not exist leaves `found` empty, which then has to be an allowed
        // state like any other.
        if (QFileInfo::exists(logPath)) {
            QString why;
            const std::optional<Rows> rows = readRows(logPath, &why);
            if (!rows)
                return {QStringLiteral("SQLite could not read the log Tidewell opened: %1").arg(why)};
            found = *rows;
            const QString integrity = integrityOf(logPath);
            if (integrity != QLatin1String("ok"))
                faults << QStringLiteral("integrity_check: %1").arg(integrity.left(300));
            if (const QString c = counterFault(logPath, false); !c.isEmpty())
                faults << c;
        }
        if (listed.value.size() != found.size())
            faults << QStringLiteral("Tidewell lists %1 entries, the file holds %2")
                          .arg(listed.value.size())
                          .arg(found.size());
        // Setting aside loses the old entries, so it passes only where an empty log is allowed:
        // with 12 entries before and 13 after it is a fault, with none before and no confirmation
        // it is not.
        if (setAside && !allowed.contains(Rows{}))
            faults << QStringLiteral("the log was set aside, its confirmed entries with it: %1")
                          .arg(opened.notice.left(300));
        else if (!allowed.contains(found))
            faults << QStringLiteral("the log is in no state the command allowed: %1")
                          .arg(describeDifference(found, allowed));
        const bool intact = found == e.before;

        for (const Expectation::Copy &c : e.copies) {
            const QString path = root + QLatin1Char('/') + c.path;
            if (!QFileInfo::exists(path)) {
                // A backup the user named may be missing only if it was not confirmed and replaced
                // nothing. A safety copy may be missing only while the log is unchanged, because
                // it has to be in place before the change it guards against.
                if (c.target ? (confirmed || c.old) : !intact)
                    faults << QStringLiteral("the copy %1 is missing%2")
                                  .arg(c.path, intact ? QString() : QStringLiteral(" while the log changed"));
                continue;
            }
            const QString integrity = integrityOf(path);
            if (integrity != QLatin1String("ok")) {
                faults << QStringLiteral("the copy %1 is not whole: %2").arg(c.path, integrity.left(200));
                continue;
            }
            QString why;
            const std::optional<Rows> rows = readRows(path, &why);
            // For a backup of 12 entries over one of 5, either passes before confirmation and only
            // the 12 after it. An unreadable copy is neither, and `why` then holds SQLite's
            // message.
            const bool isNew = rows && *rows == c.entries;
            const bool isOld = rows && c.old && *rows == *c.old && !confirmed;
            if (!isNew && !isOld)
                faults << QStringLiteral("the copy %1 holds the wrong entries: %2")
                              .arg(c.path, rows ? describeDifference(*rows, {c.entries}) : why);
        }
        // Every dated copy beside the log is a whole log.
        const QFileInfo logInfo(logPath);
        // For tidewell-log.sqlite the pattern is tidewell-log-before-*.sqlite. The names come from
        // the folder, so a copy the expectation does not list is checked too, though for integrity
        // alone.
        for (const QFileInfo &copy : QDir(logInfo.absolutePath())
                                         .entryInfoList({logInfo.completeBaseName() + QStringLiteral("-before-*.sqlite")},
                                                        QDir::Files)) {
            const QString integrity = integrityOf(copy.filePath());
            if (integrity != QLatin1String("ok"))
                faults << QStringLiteral("the safety copy %1 is not whole: %2").arg(copy.fileName(), integrity.left(200));
        }

        // The next command: an entry added, and the backup made again.
        const LogResult<qint64> added = log.append({QStringLiteral("7.2"), QStringLiteral("82"),
                                                    QStringLiteral("300"), QStringLiteral("100")},
                                                   QStringLiteral("after the restart"),
                                                   QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC));
        if (!added.ok())
            faults << QStringLiteral("the next append failed: %1").arg(added.error);
        if (!e.nextBackup.isEmpty()) {
            const auto backed = log.backupTo(root + QLatin1Char('/') + e.nextBackup);
            if (!backed.ok())
                faults << QStringLiteral("the next backup failed: %1").arg(backed.error);
        }
    }
    // Done only for a state without faults so far, so one cause is not reported again as a wrong
    // count. A log of 12 must now hold 13, one that was set aside exactly 1.
    if (faults.isEmpty()) {
        QString why;
        const std::optional<Rows> after = readRows(logPath, &why);
        if (!after || after->size() != (setAside ? 0 : found.size()) + 1)
            faults << QStringLiteral("after the next append the log holds %1 entries, not %2")
                          .arg(after ? after->size() : -1)
                          .arg(found.size() + 1);
        const QString integrity = integrityOf(logPath);
        if (integrity != QLatin1String("ok"))
            faults << QStringLiteral("integrity_check after the next append: %1").arg(integrity.left(300));
        if (const QString c = counterFault(logPath, true); !c.isEmpty())
            faults << QStringLiteral("after the next append, %1").arg(c);
    }
    QStringList folders = e.workFolders;
    // The log's own folder is searched even if the expectation does not name it:
    // "data/tidewell-log.sqlite" adds "data". Without removing duplicates one leftover could be
    // reported twice.
    folders << QFileInfo(e.log).path();
    folders.removeDuplicates();
    for (const QString &f : folders)
        for (const QString &name : leftovers(root + QLatin1Char('/') + f))
            faults << QStringLiteral("left after the next command: %1/%2").arg(f, name);
    return faults;
}

} // namespace tw::crash
