// Log > Import…: the entries of a backup or of a CSV file Tidewell
// exported, added to the log with those already there skipped; a CSV file
// with any line that cannot be an entry adds nothing, and every such line is
// named with its number.
#include "ui/logmodule/LogBackupCommands.h"

#include "ui/logmodule/LogCommandParts.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include "core/CsvImport.h"
#include "log/TestLog.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tw::ui {

namespace {

// Lines of a refused CSV file named in the box; the rest are counted.
constexpr int kRefusedLinesShown = 30;

void reportImport(const LogResult<LogImported> &imported, const QString &from, QWidget *parent)
{
    if (!reportLogStatus(imported, parent))
        return;
    tell(QStringLiteral("Imported from %1:\n\n%2 added to the log.\n%3 already there, so not "
                        "added again.")
             .arg(shown(from), entries(imported.value.added), entries(imported.value.alreadyThere)),
         QStringLiteral("Import"), parent);
}

void importCsv(TestLog &log, const QString &path, QWidget *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("Nothing was imported: %1 could not be read (%2).")
                   .arg(shown(path), file.errorString()),
               parent);
        return;
    }
    const QPointer<QWidget> guard(parent);
    // Read a block at a time as the rows go in, on the import's own thread.
    QString readError;
    LogCsvReader read([&file, &readError](char *buffer, std::size_t size) -> std::size_t {
        const qint64 n = file.read(buffer, qint64(size));
        if (n < 0)
            readError = file.errorString();
        return n > 0 ? std::size_t(n) : 0;
    });
    LogResult<LogImported> imported;
    {
        CopyProgress progress(QStringLiteral("Importing %1\u2026").arg(QFileInfo(path).fileName()),
                              QStringLiteral("Import"), parent);
        imported = log.importRows(read, progress.keepGoing());
    }
    if ((parent && !guard) || imported.value.stopped)
        return;
    if (!readError.isEmpty()) {
        refuse(QStringLiteral("Nothing was imported: %1 could not be read (%2).").arg(shown(path), readError),
               parent);
        return;
    }
    if (!imported.ok() || !imported.value.refused) {
        reportImport(imported, path, parent);
        return;
    }
    if (!read.fileError().empty()) {
        refuse(QStringLiteral("Nothing was imported: %1 is not a test log Tidewell exported "
                              "(%2).")
                   .arg(shown(path), QString::fromStdString(read.fileError())),
               parent);
        return;
    }
    // All or nothing: a file with a line that cannot be an entry adds none,
    // so mending it and importing again never adds twice.
    QStringList every;
    for (const RefusedLine &refused : read.refused()) {
        QString reason = QString::fromStdString(refused.reason);
        if (!reason.endsWith(QLatin1Char('.')))
            reason += QLatin1Char('.');
        every << QStringLiteral("Line %1: %2").arg(refused.line).arg(reason);
    }
    const qint64 bad = qint64(read.refusedCount());
    const qint64 unlisted = bad - qint64(every.size());
    QStringList lines = every.mid(0, kRefusedLinesShown);
    // The rest behind Show Details when the box cannot hold them, and beyond
    // the first thousand, counted.
    if (every.size() > kRefusedLinesShown)
        lines << (unlisted > 0 ? QStringLiteral("… and %1 more lines, the next %2 listed under Show Details.")
                                     .arg(bad - kRefusedLinesShown)
                                     .arg(every.size() - kRefusedLinesShown)
                               : QStringLiteral("… and %1 more lines, all listed under Show Details.")
                                     .arg(every.size() - kRefusedLinesShown));
    if (unlisted > 0)
        every << QStringLiteral("… and %1 more lines.").arg(unlisted);
    showMessageWithDetails(QStringLiteral("Nothing was imported from %1: %2 cannot be entries of the log.\n\n%3"
                                          "\n\nPlease mend or remove %4 and import the file again; nothing of "
                                          "it is added until every line can be.")
                               .arg(shown(path),
                                    bad == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(bad),
                                    lines.join(QLatin1Char('\n')),
                                    bad == 1 ? QStringLiteral("that line") : QStringLiteral("those lines")),
                           every.size() > kRefusedLinesShown ? every.join(QLatin1Char('\n')) : QString(),
                           QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
}

} // namespace

void importIntoLog(TestLog &log, QWidget *parent)
{
    if (!reportLogStatus(log.openForWriting(), parent))
        return;
    const QString path = chooseToOpen(
        QStringLiteral("Import entries into the log"), "dlgImportLog", documentsFolder(),
        QStringLiteral("Tidewell backups and CSV files (*.sqlite *.csv);;All files (*)"), parent);
    if (path.isEmpty())
        return;
    // A pipe waits for a writer that may never come, and a device may never
    // end: only a file (or a link to one) is opened at all.
    if (!QFileInfo(path).isFile()) {
        refuse(QStringLiteral("Nothing was imported: %1 is not a file but a device or a pipe. Please "
                              "choose a backup or a CSV file Tidewell exported.")
                   .arg(shown(path)),
               parent);
        return;
    }
    if (!looksLikeDatabase(path)) {
        importCsv(log, path, parent);
        return;
    }
    const LogResult<std::shared_ptr<LogBackupCopy>> backup = checkedBackup(log, path, parent);
    if (!backup.value)
        return;
    const QPointer<QWidget> guard(parent);
    LogResult<LogImported> imported;
    {
        CopyProgress progress(QStringLiteral("Importing %1\u2026").arg(QFileInfo(path).fileName()),
                              QStringLiteral("Import"), parent);
        imported = log.importFrom(*backup.value, progress.keepGoing());
    }
    if ((parent && !guard) || imported.value.stopped)
        return;
    reportImport(imported, path, parent);
}

} // namespace tw::ui
