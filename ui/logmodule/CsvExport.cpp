#include "ui/logmodule/CsvExport.h"

#include "ui/logmodule/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include "log/LogSnapshot.h"
#include "log/TestLog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QLabel>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <cerrno>
#include <limits>
#include <optional>

namespace tw::ui {

namespace {

const LogSort kOldestFirst{LogColumn::TestedAt, Qt::AscendingOrder};
// Rows written, and shown in the progress, at a time: large enough that the
// per-write cost vanishes, small enough that memory stays flat whatever the
// log holds.
constexpr int kPageRows = 4000;

// Disk full, or the file larger than the process may write.
bool outOfRoom(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// Writes all of `data`; a short write is retried, so the real reason of a
// failure comes out.
bool writeAll(QSaveFile &file, const std::string &data, QString &reason)
{
    const char *at = data.data();
    qint64 left = qint64(data.size());
    while (left > 0) {
        errno = 0;
        const qint64 n = file.write(at, left);
        const int error = errno;
        if (n <= 0) {
            reason = outOfRoom(error) ? QString::fromLatin1(kDiskFullText) : file.errorString();
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

QString exportFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("The log could not be exported to %1.\n\n%2\n\nNo file was written.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
}

} // namespace

void CsvTimeFormat::format(qint64 msecs, std::string &time, std::string &offset)
{
    if (msecs < m_from || msecs >= m_to) {
        // The offset holds from the zone's last change to its next one.
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        m_offset = zone.offsetFromUtc(utc);
        const QTimeZone::OffsetData before = zone.previousTransition(utc.addMSecs(1));
        const QTimeZone::OffsetData after = zone.nextTransition(utc);
        m_from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        m_to = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        if (m_from > msecs || m_to <= msecs) {   // a zone without transitions data
            m_from = msecs;
            m_to = msecs + 1;
        }
    }
    StoredTime::clamped(msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000))
        .writeForSpreadsheet(m_offset, time, offset);
}

std::pair<std::string, std::string> csvTime(const QDateTime &time)
{
    std::pair<std::string, std::string> cells;
    CsvTimeFormat().format(time.toMSecsSinceEpoch(), cells.first, cells.second);
    return cells;
}

CsvExportResult writeCsvFile(const QString &path, TestLog &log, QProgressDialog *progress)
{
    const LogResult<std::shared_ptr<LogSnapshot>> moment = log.snapshot();
    if (!moment.ok())
        return {exportFailure(path, moment.error)};
    return writeCsvFile(path, *moment.value, progress);
}

CsvExportResult writeCsvFile(const QString &path, LogSnapshot &moment, QProgressDialog *progress)
{
    CsvExportResult result;
    auto failed = [&](const QString &reason) {
        result.error = exportFailure(path, reason);
        return result;
    };

    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what could
    // leave half a file behind.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());

    std::string chunk;
    appendCsvHeader(chunk);
    CsvTimeFormat timeOf;
    CsvRow row;
    qint64 inChunk = 0;
    QString reason;
    // The window that owns the dialog may close meanwhile, and take it along.
    const QPointer<QProgressDialog> watched(progress);
    // Writes the rows so far and lets the dialog show them; false to stop.
    auto flush = [&] {
        if (!writeAll(file, chunk, reason))
            return false;
        chunk.clear();
        result.rows += inChunk;
        inChunk = 0;
        if (progress) {
            if (watched)
                progress->setValue(int(std::min<qint64>(result.rows, progress->maximum())));
            result.cancelled = !watched || progress->wasCanceled();
        }
        return !result.cancelled;
    };
    const LogStatus read = moment.scanEntries([&](const TestLog::StoredEntry &e) {
        timeOf.format(e.testedAtMs, row.time, row.offset);
        // Into the same strings row after row: no allocation per cell.
        for (std::size_t i = 0; i < 4; ++i)
            (row.readings.*kReadingFields<std::string>[i]).assign(e.readings.*kReadingFields<std::string_view>[i]);
        row.comment.assign(e.comment);
        appendCsvRecord(chunk, row);
        return ++inChunk < kPageRows || flush();
    });
    if (read.ok() && reason.isEmpty() && !result.cancelled)
        flush();
    if (!read.ok() || !reason.isEmpty() || result.cancelled) {
        file.cancelWriting();
        return result.cancelled ? result : failed(read.ok() ? reason : read.error);
    }
    errno = 0;
    if (!file.commit())
        return failed(outOfRoom(errno) ? QString::fromLatin1(kDiskFullText) : file.errorString());
    return result;
}

QString defaultCsvPath(const QDate &today)
{
    // Offer the documents folder only where it exists; the dialog would
    // otherwise fall back to wherever the program was started from.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(
        QStringLiteral("pool-test-log-%1.csv").arg(today.toString(Qt::ISODate)));
}

void exportLogToCsv(TestLog &log, QWidget *parent)
{
    const QPointer<QWidget> guard(parent);
    // One entry read tells an empty log; the count waits until after the
    // dialog, which must come at once.
    const LogResult<LogPage> first = log.page(kOldestFirst, std::nullopt, 1);
    if (!reportLogStatus(first, parent))
        return;
    if (first.value.entries.isEmpty()) {
        showMessage(QStringLiteral("The log is empty: there is nothing to export."),
                    QString::fromLatin1(kLogTitle), Message::Icon::None, parent);
        return;
    }
    // On the heap, owned by the window: it may close while the dialog is up.
    auto *dialog = new QFileDialog(parent, QStringLiteral("Export to CSV"),
                                   defaultCsvPath(QDate::currentDate()),
                                   QStringLiteral("CSV files (*.csv);;All files (*)"));
    dialog->setObjectName(QStringLiteral("dlgExportCsv"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension still becomes a .csv file.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setWindowModality(Qt::ApplicationModal);
    // The dialog's own question would show the file's name as markup; the
    // program's box asks instead.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    QString path;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&path](const QString &file) { path = file; });
    if (runDialog(dialog) != QDialog::Accepted || path.isEmpty() || (parent && !guard))
        return;
    if (QFileInfo::exists(path)
        && !askYesNo(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                         .arg(QFileInfo(path).fileName()),
                     QStringLiteral("Export to CSV"), parent))
        return;

    // The moment exported, and its count for the progress.
    const LogResult<std::shared_ptr<LogSnapshot>> moment = log.snapshot();
    if (!reportLogStatus(moment, parent) || (parent && !guard))
        return;
    // Shown only when the export takes a while; owned by the window too.
    QPointer<QProgressDialog> progress = new QProgressDialog(
        QStringLiteral("Exporting the log to %1\u2026").arg(QFileInfo(path).fileName()),
        QStringLiteral("Cancel"), 0, int(std::min<qint64>(moment.value->count(), INT_MAX)), parent);
    progress->setObjectName(QStringLiteral("dlgExportProgress"));
    auto *label = new QLabel(progress->labelText(), progress);
    label->setTextFormat(Qt::PlainText);   // the file's name, letter for letter
    progress->setLabel(label);
    progress->setWindowTitle(QStringLiteral("Export to CSV"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(400);
    progress->setAutoReset(false);
    const CsvExportResult result = writeCsvFile(path, *moment.value, progress);
    delete progress;
    if (result.cancelled || (parent && !guard))
        return;
    if (!result.error.isEmpty()) {
        showMessage(result.error, QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
        return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    showMessage(result.rows == 1
                    ? QStringLiteral("1 entry was exported to %1.").arg(shown)
                    : QStringLiteral("%1 entries were exported to %2.").arg(result.rows).arg(shown),
                QString::fromLatin1(kLogTitle), Message::Icon::None, parent);
}

} // namespace tw::ui
