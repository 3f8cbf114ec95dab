#include "ui/shared/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace tw::ui {

namespace {

QString titleOrDefault(const QString &title)
{
    return title.isEmpty() ? QString::fromUtf8(kAppTitle) : title;
}

QMessageBox::Icon toQtIcon(Message::Icon icon)
{
    switch (icon) {
    case Message::Icon::Error:
        return QMessageBox::Critical;
    case Message::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The one place a box is made. Readings, comments and file contents are
// quoted in these texts: plain text, so a typed "<a href=...>" stays letters.
QMessageBox *makeBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, QWidget *parent)
{
    auto *box = new QMessageBox(icon, titleOrDefault(title), text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::NoTextInteraction);
    box->setWindowModality(Qt::ApplicationModal);
    // The error icon is a picture; a screen reader says what it means.
    if (icon == QMessageBox::Critical) {
        if (auto *picture = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
            picture->setAccessibleName(QStringLiteral("Error"));
    }
    return box;
}

QMessageBox *makeQuestion(const QString &text, const QString &title, QWidget *parent)
{
    QMessageBox *box = makeBox(QMessageBox::Question, title, text,
                               QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("tidewellQuestion"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

// The action's button is a custom one, so the box's result cannot tell it
// from Cancel; `chosen` is set when it is clicked, and outlives the box.
QMessageBox *makeConfirmation(const QString &text, const QString &title, const QString &action,
                              QWidget *parent, const std::shared_ptr<bool> &chosen)
{
    QMessageBox *box = makeBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("tidewellQuestion"));
    QPushButton *act = box->addButton(action, QMessageBox::AcceptRole);
    act->setObjectName(QStringLiteral("tidewellAction"));
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    QObject::connect(act, &QPushButton::clicked, box, [chosen] { *chosen = true; });
    return box;
}

Answer runBox(QMessageBox *box)
{
    const std::optional<int> result = runDialog(box);
    if (!result)
        return Answer::Gone;
    switch (*result) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::No;
    }
}

// Shows a question without a nested event loop. `then` gets the box's
// result later, queued, so it acts after the box has finished closing; the
// context drops the call if the parent went first.
void openQuestion(QMessageBox *box, QWidget *parent, std::function<void(int)> then)
{
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject *context = parent ? static_cast<QObject *>(parent) : QCoreApplication::instance();
    QObject::connect(box, &QMessageBox::finished, context, std::move(then), Qt::QueuedConnection);
    box->show();   // application-modal, and no nested event loop
}

} // namespace

std::optional<int> runDialog(QDialog *dialog)
{
    // A box without a parent cannot lose it; one with a parent is deleted
    // with it, inside exec(), and exec() returns without touching it.
    QPointer<QWidget> parent = dialog->parentWidget();
    const bool hadParent = parent;
    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    if (hadParent && !parent)
        return std::nullopt;
    delete guard.data();
    return result;
}

Answer showMessage(const QString &text, const QString &title, Message::Icon icon, QWidget *parent)
{
    return showMessageWithDetails(text, {}, title, icon, parent);
}

Answer showMessageWithDetails(const QString &text, const QString &details, const QString &title,
                              Message::Icon icon, QWidget *parent)
{
    QMessageBox *box = makeBox(toQtIcon(icon), title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("tidewellMessage"));
    // No default (Enter) and no escape button beyond the box's only one.
    if (!details.isEmpty())
        box->setDetailedText(details);
    return runBox(box);
}

Answer showMessage(const Message &message, QWidget *parent)
{
    return showMessage(QString::fromStdString(message.text),
                       QString::fromStdString(message.title), message.icon, parent);
}

bool askYesNo(const QString &text, const QString &title, QWidget *parent)
{
    return runBox(makeQuestion(text, title, parent)) == Answer::Yes;
}

void askYesNo(const QString &text, const QString &title, QWidget *parent,
              std::function<void()> onYes)
{
    openQuestion(makeQuestion(text, title, parent), parent,
                 [onYes = std::move(onYes)](int answer) {
                     if (answer == QMessageBox::Yes)
                         onYes();
                 });
}

bool askToConfirm(const QString &text, const QString &title, const QString &action,
                  QWidget *parent)
{
    const auto chosen = std::make_shared<bool>(false);
    return runBox(makeConfirmation(text, title, action, parent, chosen)) != Answer::Gone && *chosen;
}

void askToConfirm(const QString &text, const QString &title, const QString &action,
                  QWidget *parent, std::function<void()> onConfirm)
{
    const auto chosen = std::make_shared<bool>(false);
    openQuestion(makeConfirmation(text, title, action, parent, chosen), parent,
                 [chosen, onConfirm = std::move(onConfirm)](int) {
                     if (*chosen)
                         onConfirm();
                 });
}

QMessageBox *showNotice(const QString &text, const QString &title, QWidget *parent)
{
    QMessageBox *box = makeBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("tidewellMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}

bool showMessageOffering(const QString &text, const QString &title, const QString &offer,
                         QWidget *parent)
{
    QMessageBox *box = makeBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("tidewellMessage"));
    QPushButton *extra = box->addButton(offer, QMessageBox::ActionRole);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    bool chosen = false;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&chosen, extra](QAbstractButton *button) { chosen = button == extra; });
    return runBox(box) != Answer::Gone && chosen;
}

Answer ReportMissingFields(QWidget *parent)
{
    return showMessage(missingFieldsMessage(), parent);
}

} // namespace tw::ui
