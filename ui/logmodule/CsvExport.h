// Exporting the test log to a CSV file the user chooses: the save dialog
// first, then the log read in one pass, oldest first, and written a page of
// rows at a time straight into the new file, with a progress dialog that can
// stop it.
#pragma once

#include "core/Csv.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <utility>

class QProgressDialog;
class QWidget;

namespace tw {
class LogSnapshot;
class TestLog;
}

namespace tw::ui {

// The time of a test as the file shows it, so that a spreadsheet reads it
// as a date and time: the local time ("2024-06-01 09:30:00") and its
// offset from UTC in a column of its own ("UTC+02:00"), which tells apart
// the two hours a clock change repeats. The zone is asked once per stretch
// between two of its changes, not once per row.
class CsvTimeFormat {
public:
    // Into `time` and `offset`, whose room is used again row after row.
    void format(qint64 msecsSinceEpoch, std::string &time, std::string &offset);

private:
    qint64 m_from = 1;   // [m_from, m_to) keeps m_offset; empty at first
    qint64 m_to = 0;
    int m_offset = 0;
};

// The same for one time: its time and offset cells.
std::pair<std::string, std::string> csvTime(const QDateTime &time);

struct CsvExportResult {
    QString error;        // empty unless the file could not be written
    qint64 rows = 0;      // entries written
    bool cancelled = false;
};

// Writes the whole log, as it is when the export begins, to `path` through
// a temporary file that is renamed over the target only once everything is
// written: a failed or cancelled export leaves the target as it was and no
// half file. `progress`, if given, counts the rows and offers Cancel.
CsvExportResult writeCsvFile(const QString &path, TestLog &log, QProgressDialog *progress = nullptr);
// The same of one moment of the log.
CsvExportResult writeCsvFile(const QString &path, LogSnapshot &moment, QProgressDialog *progress = nullptr);

// The name offered in the save dialog: pool-test-log-YYYY-MM-DD.csv in the
// user's documents folder.
QString defaultCsvPath(const QDate &today);

// The whole command: an empty log is told as such; otherwise the save
// dialog, then the file, then a short message saying where the file went or
// why it could not be written. Cancelling the dialog or the progress does
// nothing more.
void exportLogToCsv(TestLog &log, QWidget *parent);

} // namespace tw::ui
