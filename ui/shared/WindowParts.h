// Controls the auxiliary windows build alike. Geometry is in pixels; the
// callers convert their twips.
#pragma once

#include "ui/shared/AppStyle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace tw::ui {

// "Tidewell", centred, in the title font.
inline QLabel *addTitleLabel(QWidget *window, const char *name, const QRect &geometry)
{
    auto *label = new QLabel(QStringLiteral("Tidewell"), window);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(titleFont());
    label->setGeometry(geometry);
    return label;
}

// The pool picture at its natural size, never stretched.
inline QLabel *addPoolPicture(QWidget *window, const QRect &geometry)
{
    auto *picture = new QLabel(window);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(poolPicture());
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setScaledContents(false);
    picture->setAccessibleName(QStringLiteral("Pool picture"));
    picture->setGeometry(geometry);
    return picture;
}

// A button that is never the default (Enter) button.
inline QPushButton *addPlainButton(QWidget *window, const char *name, const QString &caption,
                                   const QRect &geometry)
{
    auto *button = new QPushButton(caption, window);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(geometry);
    return button;
}

// "Close": closes (and so discards) the window.
inline QPushButton *addCloseButton(QWidget *window, const char *name, const QRect &geometry)
{
    QPushButton *button = addPlainButton(window, name, QStringLiteral("Close"), geometry);
    QObject::connect(button, &QPushButton::clicked, window, &QWidget::close);
    return button;
}

// OK and Cancel for a dialog with no default button: Enter in a box is a
// new line or nothing, Enter on a focused button presses that button.
inline QDialogButtonBox *addOkCancelButtons(QDialog *dialog)
{
    struct NoDefaultButtons : QDialogButtonBox {
        using QDialogButtonBox::QDialogButtonBox;
        bool event(QEvent *event) override
        {
            const bool done = QDialogButtonBox::event(event);
            // The box makes OK the default as it is shown; undo that.
            if (event->type() == QEvent::Show)
                for (QAbstractButton *b : buttons())
                    static_cast<QPushButton *>(b)->setDefault(false);
            return done;
        }
    };
    auto *box = new NoDefaultButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    for (QAbstractButton *b : box->buttons()) {
        auto *push = static_cast<QPushButton *>(b);
        push->setAutoDefault(false);
        push->setDefault(false);
    }
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace tw::ui
