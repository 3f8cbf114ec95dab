// The date and time of a test, in local time to the minute with a calendar
// to pick the day from: in "Append to Log" for a test written down earlier,
// and in "Edit entry". A time in the future is refused, since no test can
// have been made then.
#pragma once

#include "core/EntryRules.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QString>

#include <optional>

namespace tw::ui {

inline constexpr int kFutureToleranceSeconds = int(tw::kFutureToleranceSeconds);

class TestTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TestTimeEdit(QWidget *parent = nullptr);

    // Shows `when`, whatever its time zone, in local time.
    void setTestedAt(const QDateTime &when);
    // The time shown, in UTC; while the user has not changed it, the time
    // it was set to, seconds and all.
    QDateTime testedAt() const;
    bool isChanged() const;

private:
    QDateTime m_set;     // UTC, as given
    QDateTime m_shown;   // local, to the minute
};

// The refusal of a time after `now` and its tolerance, naming the time as
// the field shows it; nullopt for a time that can be a test's.
std::optional<QString> futureTimeRefusal(const QDateTime &when,
                                         const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace tw::ui
