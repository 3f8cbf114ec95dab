// What the report suites print: a test a day from 2026-01-01, each with
// its own comment ("Weekly test 0", "Weekly test 1", …).
#pragma once

#include "log/LogTypes.h"

#include <QList>

namespace tw::test {

inline QList<LogEntry> sampleEntries(int count)
{
    QList<LogEntry> entries;
    for (int i = 0; i < count; ++i)
        entries << LogEntry{i + 1, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addDays(i),
                            {"7.5", "80", "350", "110"}, QStringLiteral("Weekly test %1").arg(i), true};
    return entries;
}

} // namespace tw::test
