// What the test log stores and what its calls answer.
#pragma once

#include "core/Readings.h"
#include "core/StoredTime.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace tw {

// The four Chemistry readings as typed.
using LogReadings = Readings<QString>;

struct LogEntry {
    qint64 id = 0;
    QDateTime testedAt;   // UTC
    LogReadings readings;
    QString comment;
    bool commentComplete = true;   // false: a preview cut for a list
};

// The columns of the log window, in its order.
enum class LogColumn { TestedAt, Ph, Temp, Calcium, Alkalinity, Comment };
inline constexpr int kLogColumnCount = 6;

struct LogSort {
    LogColumn column = LogColumn::TestedAt;
    Qt::SortOrder order = Qt::DescendingOrder;   // newest first
};

// Where a page of entries ended: the sort key and id of its last entry.
struct LogCursor {
    QVariant key;
    qint64 id = 0;
};

struct LogPage {
    QList<LogEntry> entries;
    LogCursor first;   // valid when entries is not empty
    LogCursor last;
    bool atEnd = true; // no entries after this page
};

// The outcome of a call: done, or an error text for the user. A notice is
// news the user must hear even when the call went on (a damaged log moved
// aside before a fresh one was begun).
struct LogStatus {
    QString error;
    QString notice;
    bool stale = false;   // refused: the entry a window showed is no longer the one stored
    bool ok() const { return error.isEmpty(); }
};

template <typename T>
struct LogResult : LogStatus {
    T value{};

    LogResult() = default;
    LogResult(LogStatus status) : LogStatus(std::move(status)) {}
};

// What "Clear Log" counted before it asked: entries up to `newestId`.
struct LogTally {
    qint64 count = 0;
    qint64 newestId = 0;
};

struct LogCleared {
    qint64 removed = 0;
    qint64 kept = 0;   // newer than the count the user was asked about
};

// A time in the log's stored form (core/StoredTime.h); empty for a time
// outside the years 0001 to 9999, which a write refuses.
inline QString storedTimeText(const QDateTime &when)
{
    const std::optional<StoredTime> t = StoredTime::fromSeconds(when.toSecsSinceEpoch());
    return t && when.isValid() ? QString::fromLatin1(t->text()) : QString();
}

// The same for a bound of a span of days, taken to the nearest time there is.
inline QString storedBoundText(const QDateTime &when)
{
    return QString::fromLatin1(StoredTime::clamped(when.toSecsSinceEpoch()).text());
}

// A stored time as a QDateTime in UTC; invalid when it is none. A form other
// than Tidewell's own (a file changed by hand) is read as ISO 8601.
QDateTime parseStoredTime(const QString &text);

// The time of a test as the window and the report show it.
inline QString localTestTime(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace tw

Q_DECLARE_METATYPE(tw::LogStatus)
