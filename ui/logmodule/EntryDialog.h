// Entry > "Edit entry…": one entry's time, four readings and comment in one
// form. The readings are checked as "Append to Log" checks them, and the
// time as its time field does; nothing is saved until all of it is sound.
// Enter in a reading presses OK.
#pragma once

#include "ui/shared/ReadingHints.h"

#include "log/LogTypes.h"

#include <QDialog>

#include <functional>

class QDialogButtonBox;
class QFormLayout;
class QLineEdit;

namespace tw::ui {

class CommentEdit;
class TestTimeEdit;

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    // `save` writes the checked entry, telling the user over `form` what
    // went wrong; false keeps the form open.
    using Save = std::function<bool(const LogEntry &changed, QWidget *form)>;

    EntryDialog(const LogEntry &entry, Save save, QWidget *parent);

    // The entry as the form now holds it.
    LogEntry entry() const;

    void accept() override;

private:
    void createFields();
    void createButtons();
    QLineEdit *addReading(const char *name, const QString &caption, Reading reading,
                          const QString &text);

    LogEntry m_entry;
    Save m_save;
    QFormLayout *m_form = nullptr;
    TestTimeEdit *m_time = nullptr;
    Readings<QLineEdit *> m_readings{};   // txtpH, txtTemp, txtCalHd, txtTotAlk
    CommentEdit *m_comment = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace tw::ui
