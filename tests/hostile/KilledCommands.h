// What the killed-midway suite and its probe agree on: the clock both
// stamp their lines with, and the entry an Edit entry of version n makes,
// so that an edited entry shows whether all of the edit is there.
#pragma once

#include "log/LogTypes.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace tw::test {

// Microseconds of the machine's monotonic clock: the same in every process.
inline qint64 monotonicMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seed entry `id` as the suite writes it (version 0), or as the edit of
// that version left it: time, readings and comment all follow the version.
inline LogEntry editedEntry(qint64 id, qint64 version)
{
    const QDateTime seeded = QDateTime(QDate(2018, 1, 1), QTime(9, 0), Qt::UTC).addDays(id);
    if (version == 0)
        return LogEntry{id, seeded, {"7.4", "80", "300", "100"}, QStringLiteral("seed-%1").arg(id), true};
    return LogEntry{id, seeded.addSecs(60 * (version % 997)),
                    {QStringLiteral("7.%1").arg(version % 10), QString::number(60 + version % 30),
                     QString::number(200 + version % 300), QString::number(80 + version % 70)},
                    QStringLiteral("seed-%1-v%2").arg(id).arg(version), true};
}

} // namespace tw::test
