#include "ui/log/CsvExport.h"

#include "ui/log/LogMessages.h"
#include "ui/shared/MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tw::ui {

std::string csvTime(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

QString writeCsvFile(const QString &path, const std::vector<tw::CsvRow> &rows)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    auto failure = [&shown](const QString &reason) {
        return QStringLiteral("The log could not be exported to %1.\n\n%2\n\nNo file was written.")
            .arg(shown, reason);
    };

    const std::string document = tw::csvDocument(rows);
    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what could
    // leave half a file behind.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    const qint64 size = static_cast<qint64>(document.size());
    if (file.write(document.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return {};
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

void exportCsvWithDialog(QWidget *parent, const std::vector<tw::CsvRow> &rows)
{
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
    QString path;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&path](const QString &file) { path = file; });
    if (runDialog(dialog) != QDialog::Accepted || path.isEmpty())
        return;
    const QString error = writeCsvFile(path, rows);
    if (!error.isEmpty()) {
        showMessage(error, QString::fromLatin1(kLogTitle), Message::Icon::Error, parent);
        return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    showMessage(rows.size() == 1
                    ? QStringLiteral("1 entry was exported to %1.").arg(shown)
                    : QStringLiteral("%1 entries were exported to %2.").arg(rows.size()).arg(shown),
                QString::fromLatin1(kLogTitle), Message::Icon::None, parent);
}

} // namespace tw::ui
