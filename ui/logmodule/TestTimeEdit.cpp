#include "ui/logmodule/TestTimeEdit.h"

#include "log/LogTypes.h"

namespace tw::ui {

namespace {

QDateTime toTheMinute(const QDateTime &local)
{
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
}

} // namespace

TestTimeEdit::TestTimeEdit(QWidget *parent) : QDateTimeEdit(parent)
{
    setObjectName(QStringLiteral("dtpTestedAt"));
    setAccessibleName(QStringLiteral("Date and time of the test"));
    // As the log's list shows a test's time.
    setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    setTimeSpec(Qt::LocalTime);
    setCalendarPopup(true);
    setTestedAt(QDateTime::currentDateTimeUtc());
}

void TestTimeEdit::setTestedAt(const QDateTime &when)
{
    m_set = when.toUTC();
    m_shown = toTheMinute(when.toLocalTime());
    setDateTime(m_shown);
}

bool TestTimeEdit::isChanged() const
{
    return toTheMinute(dateTime()) != m_shown;
}

QDateTime TestTimeEdit::testedAt() const
{
    // A time chosen is the minute shown, whatever seconds the field holds.
    return isChanged() ? toTheMinute(dateTime()).toUTC() : m_set;
}

std::optional<QString> futureTimeRefusal(const QDateTime &when, const QDateTime &now)
{
    if (when <= now.addSecs(kFutureToleranceSeconds))
        return std::nullopt;
    return QStringLiteral("The date and time of the test, %1, are later than now (%2). A test "
                          "cannot have been made in the future: please enter the date and time "
                          "at which the water was tested.")
        .arg(localTestTime(when), localTestTime(now));
}

} // namespace tw::ui
