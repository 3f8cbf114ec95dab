#include "ui/shared/MessageBox.h"

#include <QApplication>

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

int runBox(QMessageBox &box)
{
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void showMessage(const QString &text, const QString &title, Message::Icon icon, QWidget *parent)
{
    QMessageBox box(toQtIcon(icon), titleOrDefault(title), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("tidewellMessage"));
    // No default (Enter) and no escape button beyond the box's only one.
    runBox(box);
}

void showMessage(const Message &message, QWidget *parent)
{
    showMessage(QString::fromStdString(message.text), QString::fromStdString(message.title),
                message.icon, parent);
}

bool askYesNo(const QString &text, const QString &title, QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, titleOrDefault(title), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("tidewellQuestion"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return runBox(box) == QMessageBox::Yes;
}

void ReportMissingFields(QWidget *parent)
{
    showMessage(missingFieldsMessage(), parent);
}

} // namespace tw::ui
