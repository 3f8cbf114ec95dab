// A second Tidewell process for the storage tests: appends to a log, in a
// loop or a fixed number of times, printing each entry once it is committed,
// or holds the log's write lock for a while (as another program, or as a
// Tidewell command does; or a read of it, or every lock), or restores a
// backup and imports a file into the log (or clears it) over and over, or
// restores once, or edits a comment, or backs the log up over and over, or
// says what it makes of a backup.
#include "log/TestLog.h"

#include "core/CsvImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

int holdWriteLock(const QString &path, int ms, bool exclusive = false);

int appendEntries(const QString &path, qint64 count, const QString &tag)
{
    tw::TestLog log(path);
    for (qint64 i = 0; count < 0 || i < count; ++i) {
        const QString comment = QStringLiteral("%1-%2").arg(tag).arg(i);
        const auto added = log.append({"7.5", "80", "350", "110"}, comment);
        if (!added.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(added.error));
            return 1;
        }
        if (!added.notice.isEmpty())
            std::fprintf(stderr, "NOTICE %s\n", qPrintable(added.notice));
        // Printed only after the commit returned: a confirmed entry.
        std::printf("OK %lld %s\n", static_cast<long long>(added.value), qPrintable(comment));
        std::fflush(stdout);
    }
    return 0;
}

// As a long Tidewell command holds the log: its busy lock, then the write
// lock, for `ms`.
int holdAsACommand(const QString &path, int ms, const QString &what)
{
    const std::atomic<bool> stop{false};
    const tw::LogBusyLock busy(path, what == QLatin1String("importing") ? tw::LogBulkWork::Importing
                                                                       : tw::LogBulkWork::Restoring,
                               stop);
    if (!busy.held())
        return 1;
    return holdWriteLock(path, ms);
}

int restoreOnce(const QString &path, const QString &backup)
{
    tw::TestLog log(path);
    const auto from = log.openBackup(backup);
    const auto restored = from.ok() ? log.restoreFrom(*from.value) : tw::LogResult<tw::LogRestored>(from);
    if (!restored.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(restored.error));
        return 1;
    }
    std::printf("OK restore %lld\n", static_cast<long long>(restored.value.entries));
    return 0;
}

// Another window's comment edit of entry `id`, made on the entry as it is.
int setComment(const QString &path, qint64 id, const QString &comment)
{
    tw::TestLog log(path);
    const auto shown = log.entry(id);
    const auto changed = shown.ok() ? log.updateComment(shown.value, comment) : tw::LogStatus(shown);
    if (!changed.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(changed.error));
        return 1;
    }
    std::printf("OK comment %lld\n", static_cast<long long>(id));
    return 0;
}

// BEGIN IMMEDIATE, or with `exclusive` BEGIN EXCLUSIVE: in the rollback
// mode no one may even read the file meanwhile.
int holdWriteLock(const QString &path, int ms, bool exclusive)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "hold");
        db.setDatabaseName(path);
        if (!db.open())
            return 1;
        QSqlQuery q(db);
        if (!q.exec(exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE")))
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        QThread::msleep(ms);
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hold"));
    return 0;
}

// Holds one read of the log (a snapshot other writers cannot fold into the
// file) for `ms`.
int holdRead(const QString &path, int ms)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "read");
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return 1;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN")) || !q.exec(QStringLiteral("SELECT count(*) FROM entries"))
            || !q.next())
            return 1;
        std::printf("reading\n");
        std::fflush(stdout);
        QThread::msleep(ms);
        q.finish();
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
    return 0;
}

// Backs the log up to `target` again and again, printing each once it is in place.
int backUpAgainAndAgain(const QString &path, const QString &target)
{
    tw::TestLog log(path);
    for (int round = 0;; ++round) {
        const auto made = log.backupTo(target, [] { return true; });
        if (!made.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(made.error));
            return 1;
        }
        std::printf("OK backup %d %lld\n", round, static_cast<long long>(made.value.entries));
        std::fflush(stdout);
    }
}

// What openBackup makes of `backup`: "OK <entries>" or the refusal.
int openBackup(const QString &path, const QString &backup)
{
    tw::TestLog log(path);
    const auto opened = log.openBackup(backup, [] { return true; });
    if (!opened.ok()) {
        std::printf("REFUSED %s\n", qPrintable(opened.error));
        return 0;
    }
    std::printf("OK %lld\n", opened.value ? static_cast<long long>(opened.value->entries()) : -1LL);
    return 0;
}

// Restores `backup`, then imports `source` (a backup or a CSV file), again
// and again, printing each once it is committed.
int restoreAndImport(const QString &path, const QString &backup, const QString &source)
{
    tw::TestLog log(path);
    std::vector<tw::ImportedRow> rows;
    if (!tw::looksLikeDatabase(source)) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        rows = tw::readLogCsv(std::string_view(bytes.constData(), size_t(bytes.size()))).rows;
    }
    for (int round = 0;; ++round) {
        const auto from = log.openBackup(backup);
        // Off the thread, as the window restores.
        const auto restored = from.ok() ? log.restoreFrom(*from.value, [] { return true; })
                                        : tw::LogResult<tw::LogRestored>(from);
        if (!restored.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(restored.error));
            return 1;
        }
        std::printf("OK restore %d\n", round);
        std::fflush(stdout);
        tw::LogResult<tw::LogImported> imported;
        if (rows.empty()) {
            const auto other = log.openBackup(source);
            imported = other.ok() ? log.importFrom(*other.value, [] { return true; })
                                  : tw::LogResult<tw::LogImported>(other);
        } else {
            imported = log.importRows(rows, [] { return true; });
        }
        if (!imported.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(imported.error));
            return 1;
        }
        std::printf("OK import %d %lld\n", round, static_cast<long long>(imported.value.added));
        std::fflush(stdout);
    }
}

// Restores `backup`, then clears the log keeping its safety copy, as Clear
// Log does after Yes, again and again, printing each once it is committed.
int restoreAndClear(const QString &path, const QString &backup)
{
    tw::TestLog log(path);
    for (int round = 0;; ++round) {
        const auto from = log.openBackup(backup);
        const auto restored = from.ok() ? log.restoreFrom(*from.value) : tw::LogResult<tw::LogRestored>(from);
        if (!restored.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(restored.error));
            return 1;
        }
        std::printf("OK restore %d\n", round);
        std::fflush(stdout);
        tw::LogSafetyCopy copy(path, log.safetyCopyPath(tw::kBeforeClear));
        copy.start();
        const auto cleared = log.clearUpTo(log.tally().value.newestId, &copy, [] { return true; });
        if (!cleared.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(cleared.error));
            return 1;
        }
        std::printf("OK clear %d\n", round);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("append-loop"))
        return appendEntries(args[2], -1, args[3]);
    if (args.size() == 5 && args[1] == QLatin1String("append"))
        return appendEntries(args[2], args[3].toLongLong(), args[4]);
    if (args.size() == 5 && args[1] == QLatin1String("restore-import-loop"))
        return restoreAndImport(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == QLatin1String("restore-clear-loop"))
        return restoreAndClear(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("hold"))
        return holdWriteLock(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("hold-all"))
        return holdWriteLock(args[2], args[3].toInt(), true);
    if (args.size() == 4 && args[1] == QLatin1String("hold-read"))
        return holdRead(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("backup-loop"))
        return backUpAgainAndAgain(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("open-backup"))
        return openBackup(args[2], args[3]);
    if (args.size() == 5 && args[1] == QLatin1String("hold-as-command"))
        return holdAsACommand(args[2], args[3].toInt(), args[4]);
    if (args.size() == 4 && args[1] == QLatin1String("restore"))
        return restoreOnce(args[2], args[3]);
    if (args.size() == 5 && args[1] == QLatin1String("set-comment"))
        return setComment(args[2], args[3].toLongLong(), args[4]);
    std::fprintf(stderr, "usage: append-loop FILE TAG | append FILE N TAG | hold FILE MS | "
                         "hold-all FILE MS | hold-read FILE MS | "
                         "hold-as-command FILE MS restoring|importing | restore FILE BACKUP | "
                         "set-comment FILE ID TEXT | "
                         "restore-import-loop FILE BACKUP SOURCE | restore-clear-loop FILE BACKUP | "
                         "backup-loop FILE TARGET | open-backup FILE BACKUP\n");
    return 2;
}
