// Exporting the test log to a CSV file the user chooses.
#pragma once

#include "core/Csv.h"

#include <QDateTime>
#include <QString>

#include <vector>

class QWidget;

namespace tw::ui {

// The time of a test in ISO 8601 as the file shows it: local time with its
// offset from UTC, to the second ("2024-06-01T09:30:00+02:00").
std::string csvTime(const QDateTime &time);

// Writes the rows to `path` through a temporary file that is renamed over
// the target only once everything is written, so a failed export leaves the
// target as it was and no half file. Returns the empty text on success,
// otherwise a sentence for the user saying what went wrong and where.
QString writeCsvFile(const QString &path, const std::vector<tw::CsvRow> &rows);

// The name offered in the save dialog: pool-test-log-YYYY-MM-DD.csv in the
// user's documents folder.
QString defaultCsvPath(const QDate &today);

// The whole command: the save dialog, then the file, then a short message
// saying where the file went or why it could not be written. Cancelling the
// dialog does nothing.
void exportCsvWithDialog(QWidget *parent, const std::vector<tw::CsvRow> &rows);

} // namespace tw::ui
