/*
 * Builds a row of two radio buttons, two day boxes and a note, and turns what they hold into a
 * range of days or none. User changes, choose() and the rest timer meet in tellChange(), which
 * reads the boxes through problem(), puts a refusal in the note and emits changed(); a listener
 * can then ask chosenDays() for the range. m_canChoose decides whether days can be used at all,
 * and setLogDays() can turn it on later but not off.
 */
#include "ui/logmodule/DaysChoice.h"

#include "ui/logmodule/TestTimeEdit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

namespace tw::ui {

namespace {

// How long a day chosen with the arrow keys rests before the view follows.
constexpr int kDaysRestMs = 300;

// `spoken` serves twice: "First day" is the accessible name as it stands, and becomes "The first
// day" for the DayEdit itself.
DayEdit *makeDayEdit(const char *name, const QString &spoken, QDate date, QWidget *parent)
{
    auto *edit = new DayEdit(QStringLiteral("The ") + spoken.toLower(), date, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(spoken);
    return edit;
}

} // namespace

// m_allowed keeps the caller's permission apart from m_canChoose, which also needs a log with a
// first day, so that setLogDays() can still enable the days when tests arrive.
DaysChoice::DaysChoice(const LogDays &logDays, const std::optional<LogDays> &chosen, bool canChoose,
                       QWidget *parent)
    : QWidget(parent), m_allowed(canChoose), m_canChoose(canChoose && logDays.first.isValid())
{
    setObjectName(QStringLiteral("testDaysChoice"));
    const QDate today = QDate::currentDate();
    m_allTests = new QRadioButton(QStringLiteral("&All tests"), this);
    m_allTests->setObjectName(QStringLiteral("optAllTests"));
    m_allTests->setAccessibleName(QStringLiteral("All tests"));
    m_someDays = new QRadioButton(QStringLiteral("&Tests from"), this);
    m_someDays->setObjectName(QStringLiteral("optSomeDays"));
    m_someDays->setAccessibleName(QStringLiteral("Only the tests from a first to a last day"));
    const LogDays offered = chosen ? *chosen : m_canChoose ? logDays : LogDays{today, today};
    m_firstDay = makeDayEdit("dteFirstDay", QStringLiteral("First day"), offered.first, this);
    auto *to = new QLabel(QStringLiteral("t&o"), this);
    to->setObjectName(QStringLiteral("lblLastDay"));
    m_lastDay = makeDayEdit("dteLastDay", QStringLiteral("Last day"), offered.last, this);
    to->setBuddy(m_lastDay);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblDaysNote"));
    m_note->setAccessibleName(QStringLiteral("About the days chosen"));
    m_note->setWordWrap(true);
    auto *group = new QButtonGroup(this);
    group->addButton(m_allTests);
    group->addButton(m_someDays);
    m_allTests->setChecked(!chosen);
    m_someDays->setChecked(bool(chosen));
    m_someDays->setEnabled(m_canChoose);
    for (DayEdit *edit : {m_firstDay, m_lastDay})
        edit->setEnabled(m_canChoose && chosen);

    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(kDaysRestMs);
    connect(m_rest, &QTimer::timeout, this, &DaysChoice::tellChange);
    // Connected after the first setChecked calls, so building the row emits nothing. One button is
    // enough to watch: the group is exclusive, so choosing either one toggles m_someDays.
    connect(m_someDays, &QRadioButton::toggled, this, [this](bool some) {
        m_firstDay->setEnabled(some);
        m_lastDay->setEnabled(some);
        tellChange();
    });
    for (DayEdit *edit : {m_firstDay, m_lastDay})
        connect(edit, &DayEdit::dayChanged, this, [this] {
            // Starting a running timer begins its wait again: five steps less than 300 ms apart
            // end in one tellChange(). While every test is chosen the days don't count, so only
            // edited() goes out.
            if (m_someDays->isChecked())
                m_rest->start();
            emit edited();
        });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_allTests);
    row->addSpacing(12);
    row->addWidget(m_someDays);
    row->addWidget(m_firstDay);
    row->addWidget(to);
    row->addWidget(m_lastDay);
    row->addSpacing(12);
    row->addWidget(m_note, 1);
}

// On false, `days` may still hold a reversed range, so look at the result before using it.
bool DaysChoice::chosenDays(std::optional<LogDays> &days) const
{
    return !problem(days);
}

std::optional<QString> DaysChoice::problem(std::optional<LogDays> &days) const
{
    days.reset();
    if (!m_someDays->isChecked())
        return std::nullopt;
    const TypedDay first = m_firstDay->typed();
    const TypedDay last = m_lastDay->typed();
    // When neither day can be read, the first day's refusal is the one told.
    if (!first.day || !last.day)
        return first.day ? last.refusal : first.refusal;
    days = LogDays{*first.day, *last.day};
    // Equal days pass: 1 June to 1 June is a range of one day.
    if (days->first > days->last)
        return QStringLiteral("The first day is after the last day. Please choose a first day on or before "
                              "the last.");
    return std::nullopt;
}

void DaysChoice::choose(const std::optional<LogDays> &days)
{
    if (days && !m_canChoose)
        return;
    {
        // Blocked so that setting up to three controls ends in the single changed() below; the
        // toggled handler doesn't run either, hence the setEnabled calls by hand.
        const QSignalBlocker quietAll(m_allTests), quietSome(m_someDays), quietFirst(m_firstDay),
            quietLast(m_lastDay);
        (days ? m_someDays : m_allTests)->setChecked(true);
        if (days) {
            m_firstDay->setDate(days->first);
            m_lastDay->setDate(days->last);
        }
        m_firstDay->setEnabled(bool(days));
        m_lastDay->setEnabled(bool(days));
    }
    tellChange();
}

void DaysChoice::setLogDays(const LogDays &logDays)
{
    m_canChoose = m_allowed && (m_canChoose || logDays.first.isValid());
    m_someDays->setEnabled(m_canChoose);
    // A range already chosen stays as it is, and null dates never reach the boxes.
    if (m_someDays->isChecked() || !logDays.first.isValid())
        return;
    const QSignalBlocker quietFirst(m_firstDay), quietLast(m_lastDay);
    m_firstDay->setDate(logDays.first);
    m_lastDay->setDate(logDays.last);
}

void DaysChoice::tellChange()
{
    // Stops a rest still pending, which would announce the same days a second time.
    m_rest->stop();
    std::optional<LogDays> days;
    m_note->setText(problem(days).value_or(QString()));
    emit changed();
}

} // namespace tw::ui
