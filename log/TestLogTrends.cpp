// The whole log's numbers in one pass, for the trend charts: a million
// entries are read in well under a second because no text, no date and no
// entry is built per row.
#include "log/TestLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tw {

LogStatus TestLog::scanReadingValues(const std::function<bool(const ReadingValues &)> &visit)
{
    LogStatus status = ensureOpen(Need::Read, false);
    if (!status.ok() || m_connection == Connection::None)
        return status;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // Stored times are ISO 8601 in UTC to the second; SQLite reads them.
    if (!q.exec(QStringLiteral("SELECT id, unixepoch(tested_at), ph_value, temp_value, calcium_value, "
                               "alkalinity_value FROM entries WHERE unixepoch(tested_at) IS NOT NULL"))) {
        return failed(QStringLiteral("The test log could not be read."), q.lastError());
    }
    ReadingValues row;
    while (q.next()) {
        row.id = q.value(0).toLongLong();
        row.testedAtMs = q.value(1).toLongLong() * 1000;
        row.ph = q.value(2).toDouble();
        row.temp = q.value(3).toDouble();
        row.calcium = q.value(4).toDouble();
        row.alkalinity = q.value(5).toDouble();
        if (!visit(row)) {
            q.finish();
            return status;
        }
    }
    // A step that failed is not the end of the rows.
    if (q.lastError().isValid())
        return failed(QStringLiteral("The test log could not be read."), q.lastError());
    q.finish();
    return status;
}

} // namespace tw
