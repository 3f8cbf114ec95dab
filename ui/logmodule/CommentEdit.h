// The box a test's comment is typed in, in the Append to Log dialog and in
// the log list: several lines, Tab moves the focus on, and a comment is
// capped at kCommentLimit characters. What would go beyond the cap is not
// added, and the user is told so.
//
// A comment stored longer than the cap (before there was one) still opens:
// it is shown read-only, its long runs broken into display lines, since
// laying out one line of a million characters takes minutes.
#pragma once

#include "ui/shared/ReadingHints.h"

#include "core/Chemistry.h"
#include "core/EntryRules.h"

#include <QDateTime>
#include <QDialog>
#include <QPlainTextEdit>

#include <optional>

class QDialogButtonBox;
class QGridLayout;
class QLineEdit;

namespace tw::ui {
class TestTimeEdit;
}

namespace tw::ui {

inline constexpr int kCommentLimit = int(tw::kCommentLimit);

// "A comment can be at most 10,000 characters long. ..."
QString commentLimitText();

class CommentEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommentEdit(QWidget *parent = nullptr);

    // Shows `comment`; one over the cap is shown read-only.
    void setComment(const QString &comment);
    // True while the comment shown is one over the cap (and so unchanged).
    bool isOverLong() const { return m_overLong; }
    int length() const { return document()->characterCount() - 1; }
    // True while the box about the cap is up (it holds the focus meanwhile).
    bool isTellingLimit() const { return m_telling; }

signals:
    // Ctrl+Enter: the user is done.
    void acceptRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    static QString overLongText();
    // How many characters may still be added in place of the selection.
    int room() const;
    void tellLimit();

    bool m_overLong = false;
    bool m_telling = false;
};

// "Append to Log": the time and comment of a new entry, under the four
// readings it will store (as the log keeps them, with their units) and the
// index they give, so that a typo is seen before it is in the log. Tab and
// Shift+Tab move the focus, Ctrl+Enter is OK, Esc is Cancel. A time in the
// future is refused, and the dialog stays open to mend it.
class CommentDialog : public QDialog {
    Q_OBJECT
public:
    CommentDialog(const ChemistryInputs &readings, QWidget *parent = nullptr);

    void setComment(const QString &comment) { m_edit->setComment(comment); }
    QString comment() const { return m_edit->toPlainText(); }
    CommentEdit *edit() const { return m_edit; }
    // UTC; now when the dialog was made, unless the user chose another.
    // Invalid while the time typed cannot be read.
    QDateTime testedAt() const;
    void setTestedAt(const QDateTime &when);
    bool timeChanged() const;

    void accept() override;

private:
    QLayout *createReadings(const ChemistryInputs &readings);
    // A reading shown, its unit after it; the index has none.
    QLineEdit *addReading(QGridLayout *grid, int column, const char *name, const QString &caption,
                          const std::string &text, std::optional<Reading> reading);

    CommentEdit *m_edit = nullptr;
    TestTimeEdit *m_time = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace tw::ui
