// Answers the modal windows a GUI test's action opens, the way a user
// would, and records what they showed. One loop serves every suite: a timer
// looks for a new modal window every few milliseconds, inside the action's
// own nested event loops and, for a box shown without one (open()/show()),
// after the action has returned, until no modal window is left.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tw::test {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;           // button texts, in the box's order
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool applicationModal = false;
    Qt::TextFormat format = Qt::AutoText;
};

// What the user sees of a box.
inline SeenBox seenBox(const QMessageBox *box)
{
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        s.buttons << b->text().remove(QLatin1Char('&'));
    if (QPushButton *d = box->defaultButton())
        s.defaultButton = box->standardButton(d);
    s.applicationModal = box->windowModality() == Qt::ApplicationModal;
    s.format = box->textFormat();
    return s;
}

// Presses `press`, or the box's first button when it has no such button.
inline void pressButton(QMessageBox *box, QMessageBox::StandardButton press)
{
    QAbstractButton *target = box->button(press);
    if (!target && !box->buttons().isEmpty())
        target = box->buttons().first();
    if (target)
        target->click();
    else
        box->reject();
}

// Presses the button that reads `text`, as a question named for its action
// has ("Delete", "Cancel"); false when the box has none.
inline bool pressButtonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text().remove(QLatin1Char('&')) == text) {
            b->click();
            return true;
        }
    }
    return false;
}

// Types text key by key; keys beyond ASCII arrive as key events carrying
// their character, as an input method sends them.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

struct CommentDialogSeen {
    QString title;
    QString label;
    bool multiLine = false;
};

// Calls `handle` once for each modal window that becomes active while it
// lives; `handle` returns false to leave a window alone (to a later probe).
class ModalPoll {
public:
    explicit ModalPoll(std::function<bool(QWidget *)> handle) : m_handle(std::move(handle))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("tw_answered").toBool())
                return;
            if (m_handle(modal))
                modal->setProperty("tw_answered", true);
        });
        m_timer.start();
    }

private:
    std::function<bool(QWidget *)> m_handle;
    QTimer m_timer;
};

// What a test does with the windows its action opens, and what it saw.
struct ModalScript {
    QString comment;            // typed into the comment dialog
    bool acceptComment = true;  // OK, or Cancel
    QMessageBox::StandardButton press = QMessageBox::Ok;
    // The button pressed by its text where a box has it ("Delete",
    // "Cancel"), `press` on every other box.
    QString answer;
    // Sees each box before it is answered; returning false leaves it
    // unanswered (the test has, say, closed the box's window instead).
    std::function<bool(QMessageBox *)> onBox;
    // Sees each dialog first (not a message box); returning true means it
    // was answered, false leaves it to the answers below.
    std::function<bool(QDialog *)> onDialog;
    // Any other modal window (a print preview, a file dialog).
    std::function<void(QWidget *)> onOther;
    // Drives the comment dialog in place of typing `comment` and OK.
    std::function<void(QDialog *, QPlainTextEdit *)> onComment;

    std::vector<SeenBox> boxes;
    std::vector<CommentDialogSeen> commentDialogs;
    int others = 0;
};

namespace detail {

inline void answerCommentDialog(QDialog *dialog, QPlainTextEdit *edit, ModalScript &script)
{
    const QLabel *label = nullptr;
    for (const QLabel *l : dialog->findChildren<QLabel *>())
        if (l->buddy() == edit)
            label = l;
    script.commentDialogs.push_back({dialog->windowTitle(), label ? label->text() : QString(), true});
    // A click that opened the dialog may hand the activation back to the
    // window it was made in; the user's keys go to the dialog.
    for (QDeadlineTimer wait(2000); QApplication::activeWindow() != dialog && !wait.hasExpired();) {
        dialog->activateWindow();
        QTest::qWait(5);
    }
    if (script.onComment) {
        script.onComment(dialog, edit);
        return;
    }
    edit->setFocus();
    edit->clear();
    typeText(edit, script.comment);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *answer = buttons ? buttons->button(script.acceptComment ? QDialogButtonBox::Ok
                                                                         : QDialogButtonBox::Cancel)
                                  : nullptr;
    if (answer)
        answer->click();
    else if (script.acceptComment)
        dialog->accept();
    else
        dialog->reject();
}

inline bool answer(QWidget *modal, ModalScript &script)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        script.boxes.push_back(seenBox(box));
        if ((!script.onBox || script.onBox(box))
            && (script.answer.isEmpty() || !pressButtonNamed(box, script.answer)))
            pressButton(box, script.press);
        return true;
    }
    auto *dialog = qobject_cast<QDialog *>(modal);
    if (dialog && script.onDialog && script.onDialog(dialog))
        return true;
    auto *edit = dialog ? dialog->findChild<QPlainTextEdit *>() : nullptr;
    if (edit && !qobject_cast<QFileDialog *>(dialog)
        && dialog->findChild<QDialogButtonBox *>()) {
        answerCommentDialog(dialog, edit, script);
        return true;
    }
    if (!script.onOther)
        return false;
    ++script.others;
    script.onOther(modal);
    return true;
}

} // namespace detail

// Runs `action` and answers every modal window it opens, until none is
// left; a window still up after `timeoutMs` is closed, so a test that fails
// to answer one cannot hang the suite.
inline void runWithModals(const std::function<void()> &action, ModalScript &script,
                          int timeoutMs = 8000)
{
    const ModalPoll poll([&script](QWidget *modal) { return detail::answer(modal, script); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(timeoutMs);
    action();
    // Boxes shown without a nested event loop, and what their answers do.
    for (int quiet = 0; quiet < 3 && guard.isActive();) {
        QTest::qWait(5);
        quiet = QApplication::activeModalWidget() ? 0 : quiet + 1;
    }
}

// Runs `action` and answers every message box it opens with `press`.
// Returns what was shown, in order.
inline std::vector<SeenBox> answerBoxes(const std::function<void()> &action,
                                        QMessageBox::StandardButton press = QMessageBox::Ok,
                                        int timeoutMs = 5000)
{
    ModalScript script;
    script.press = press;
    runWithModals(action, script, timeoutMs);
    return script.boxes;
}

// The one box an action is expected to show (nullopt when it showed none).
inline std::optional<SeenBox> answerBox(const std::function<void()> &action,
                                        QMessageBox::StandardButton press = QMessageBox::Ok)
{
    auto seen = answerBoxes(action, press);
    if (seen.empty())
        return std::nullopt;
    return seen.front();
}

// Runs `action`; calls `handle` once with the first modal window other than
// a message box or the comment dialog (an input dialog, a print preview).
inline bool handleModal(const std::function<void()> &action,
                        const std::function<void(QWidget *)> &handle, int timeoutMs = 5000)
{
    ModalScript script;
    script.onOther = [&](QWidget *w) {
        if (script.others == 1)
            handle(w);
    };
    runWithModals(action, script, timeoutMs);
    return script.others > 0;
}

// Answers the next save dialog (a QFileDialog) with `path`, or cancels it
// when `path` is empty; records the name it offered. Set up before the
// action that opens it; gives up after five seconds, so it cannot answer
// some later dialog.
inline void answerSaveDialog(const QString &path, QString *offered)
{
    auto poll = std::make_shared<std::unique_ptr<ModalPoll>>();
    const auto answer = [poll, path, offered](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        if (offered)
            *offered = dialog->selectedFiles().value(0);
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // The dialog's own Save button, as the user would press it.
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            if (save)
                save->click();
            else
                QMetaObject::invokeMethod(dialog, "accept");
        }
        QTimer::singleShot(0, [poll] { poll->reset(); });
        return true;
    };
    *poll = std::make_unique<ModalPoll>(answer);
    QTimer::singleShot(5000, [poll] { poll->reset(); });
}

// Top-level windows still on screen (message boxes included).
inline QWidgetList visibleTopLevels()
{
    QWidgetList list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            list << w;
    return list;
}

} // namespace tw::test
