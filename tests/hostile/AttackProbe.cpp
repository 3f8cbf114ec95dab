// A second (third, …) Tidewell for the suites that attack the log from
// several processes at once, each write printed once it is committed:
//   import-undo-loop LOG SOURCE imports SOURCE, a CSV file (streamed) or a
//                               backup, off the thread as the window does,
//                               undoes it, redoes it, undoes it again, round
//                               after round
//   comment-loop LOG FIRST LAST FROM
//                               edits the comments of entries FIRST..LAST,
//                               numbering its edits from FROM
//   edit-loop LOG FIRST LAST FROM
//                               the same with Edit entry: time, readings and
//                               comment of the version (KilledCommands.h)
//   restore-loop LOG FIRST SECOND
//                               restores backup FIRST, then SECOND, in turn,
//                               saying when each began and ended
//   clear-loop LOG              clears the log keeping its safety copy, as
//                               Clear Log does after Yes, saying up to which
//                               entry and where the copy goes
//   append-loop LOG TAG         appends entries "TAG-n", saying each one's id
//                               and when its append began and ended
#include "KilledCommands.h"

#include "log/TestLog.h"

#include "core/CsvImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const tw::LogKeepGoing kOffThread = [] { return true; };
constexpr int kBetweenCommandsMs = 20;

void said(const char *format, auto... values)
{
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

int failedWith(const tw::LogStatus &st)
{
    std::fprintf(stderr, "%s\n", qPrintable(st.error));
    return 1;
}

// The rows of `csv`, read as the import goes.
std::unique_ptr<tw::LogCsvReader> csvRows(QFile &file)
{
    return std::make_unique<tw::LogCsvReader>([&file](char *buffer, std::size_t size) -> std::size_t {
        const qint64 n = file.read(buffer, qint64(size));
        return n > 0 ? std::size_t(n) : 0;
    });
}

int importUndoLoop(const QString &path, const QString &source)
{
    tw::TestLog log(path);
    const bool backup = tw::looksLikeDatabase(source);
    for (int round = 0;; ++round) {
        std::optional<tw::LogImportedSpan> span;
        QObject::connect(&log, &tw::TestLog::entriesImported, [&span](const tw::LogImportedSpan &s) { span = s; });
        tw::LogResult<tw::LogImported> imported;
        if (backup) {
            const auto opened = log.openBackup(source, kOffThread);
            imported = opened.ok() ? log.importFrom(*opened.value, kOffThread) : tw::LogResult<tw::LogImported>(opened);
        } else {
            QFile file(source);
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            imported = log.importRows(*csvRows(file), kOffThread);
        }
        QObject::disconnect(&log, &tw::TestLog::entriesImported, nullptr, nullptr);
        if (!imported.ok())
            return failedWith(imported);
        said("IMPORTED %d %lld", round, static_cast<long long>(imported.value.added));
        if (!span)
            continue;
        auto taken = log.takeBackImport(*span, kOffThread);
        if (!taken.ok())
            return failedWith(taken);
        said("UNDONE %d", round);
        const auto put = log.putBackImport(taken.value, kOffThread);
        if (!put.ok())
            return failedWith(put);
        said("REDONE %d", round);
        taken = log.takeBackImport(put.value, kOffThread);
        if (!taken.ok())
            return failedWith(taken);
        said("UNDONE-AGAIN %d", round);
    }
}

// Edits of entries FIRST..LAST chosen at random, each making its entry
// version n: its comment alone, or with `whole` all of it (Edit entry).
int editLoop(const QString &path, qint64 first, qint64 last, qint64 from, bool whole)
{
    tw::TestLog log(path);
    for (qint64 n = from;; ++n) {
        const qint64 id = first + qint64(QRandomGenerator::global()->bounded(quint64(last - first + 1)));
        const auto shown = log.entry(id);
        if (!shown.ok())
            return failedWith(shown);
        const tw::LogEntry made = tw::test::editedEntry(id, n);
        const tw::LogStatus changed =
            whole ? tw::LogStatus(log.updateEntry(shown.value, made)) : log.updateComment(shown.value, made.comment);
        if (!changed.ok())
            return failedWith(changed);
        said(whole ? "EDITED %lld %lld" : "COMMENT %lld %lld", static_cast<long long>(id),
             static_cast<long long>(n));
    }
}

// Which backup each round restores (0: FIRST, 1: SECOND) and when it began,
// before the backup is even looked at; when it ended, once committed.
int restoreLoop(const QString &path, const QString &first, const QString &second)
{
    tw::TestLog log(path);
    for (int round = 0;; ++round) {
        said("RESTORING %d %d %lld", round, round % 2, static_cast<long long>(tw::test::monotonicMicros()));
        const auto from = log.openBackup(round % 2 ? second : first, kOffThread);
        const auto restored = from.ok() ? log.restoreFrom(*from.value, kOffThread) : tw::LogResult<tw::LogRestored>(from);
        if (!restored.ok())
            return failedWith(restored);
        said("RESTORED %d %lld", round, static_cast<long long>(tw::test::monotonicMicros()));
        // Not back to back: room for the others' appends between two.
        QThread::msleep(kBetweenCommandsMs);
    }
}

// Up to which entry each round clears (what the question counted) and where
// its safety copy goes, before it begins; then that it committed.
int clearLoop(const QString &path)
{
    tw::TestLog log(path);
    for (int round = 0;; ++round) {
        const auto counted = log.tally();
        if (!counted.ok())
            return failedWith(counted);
        tw::LogSafetyCopy copy(path, log.safetyCopyPath(tw::kBeforeClear));
        said("CLEARING %d %lld %s", round, static_cast<long long>(counted.value.newestId), qPrintable(copy.path()));
        copy.start();
        const auto cleared = log.clearUpTo(counted.value.newestId, &copy, kOffThread);
        if (!cleared.ok())
            return failedWith(cleared);
        said("CLEARED %d %s", round, qPrintable(copy.path()));
        QThread::msleep(kBetweenCommandsMs);
    }
}

int appendLoop(const QString &path, const QString &tag)
{
    tw::TestLog log(path);
    for (qint64 n = 0;; ++n) {
        const QString comment = QStringLiteral("%1-%2").arg(tag).arg(n);
        const qint64 began = tw::test::monotonicMicros();
        const auto added = log.append({"7.5", "80", "350", "110"}, comment);
        if (!added.ok())
            return failedWith(added);
        said("APPENDED %s %lld %lld %lld", qPrintable(comment), static_cast<long long>(added.value),
             static_cast<long long>(began), static_cast<long long>(tw::test::monotonicMicros()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("import-undo-loop"))
        return importUndoLoop(args[2], args[3]);
    if (args.size() == 6 && (args[1] == QLatin1String("comment-loop") || args[1] == QLatin1String("edit-loop")))
        return editLoop(args[2], args[3].toLongLong(), args[4].toLongLong(), args[5].toLongLong(),
                        args[1] == QLatin1String("edit-loop"));
    if (args.size() == 5 && args[1] == QLatin1String("restore-loop"))
        return restoreLoop(args[2], args[3], args[4]);
    if (args.size() == 3 && args[1] == QLatin1String("clear-loop"))
        return clearLoop(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("append-loop"))
        return appendLoop(args[2], args[3]);
    std::fprintf(stderr, "usage: import-undo-loop LOG SOURCE | comment-loop LOG FIRST LAST FROM | "
                         "edit-loop LOG FIRST LAST FROM | restore-loop LOG FIRST SECOND | clear-loop LOG | "
                         "append-loop LOG TAG\n");
    return 2;
}
