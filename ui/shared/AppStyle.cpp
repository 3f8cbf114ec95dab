/*
 * Supplies the fonts, pictures and frame that the program's windows share, and sets the
 * application-wide name, version, icon and default font. Both picture functions register the
 * embedded resources before loading, so either can be called first.
 */
#include "ui/shared/AppStyle.h"

#include "ui/shared/DesktopHabits.h"

#include <QApplication>
#include <QWidget>

// The resources live in a static library; register them before first use.
static void initResources()
{
    // The static makes registration happen once, however often this is called. The function sits
    // outside the namespace because Q_INIT_RESOURCE does not work inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(tidewell);
        return true;
    }();
    Q_UNUSED(done);
}

namespace tw::ui {

void applyAppStyle(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Tidewell"));
    QApplication::setOrganizationName(QStringLiteral("Tidewell"));
    QApplication::setApplicationVersion(QStringLiteral(TIDEWELL_VERSION));
    QApplication::setWindowIcon(appIcon());
    // The forms were laid out for an 8-point sans-serif default.
    QFont base = arialFont(8.25);
    app.setFont(base);
    applyDesktopHabits(app);
}

QIcon appIcon()
{
    initResources();
    return QIcon(QStringLiteral(":/tidewell/icon.png"));
}

QPixmap poolPicture()
{
    initResources();
    return QPixmap(QStringLiteral(":/tidewell/pool.jpg"));
}

QFont arialFont(double pointSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // If the named family is not installed, the hint steers Qt to another sans-serif font.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont verdanaFont(double pointSize)
{
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

QFont titleFont()
{
    return arialFont(15.75);
}

QFont chartTitleFont()
{
    return arialFont(9.75, true);
}

void applyFrame(QWidget *window, FrameButtons buttons)
{
    // CustomizeWindowHint switches off the default decorations, so only the buttons listed here
    // are requested.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (buttons == FrameButtons::MinMaxClose)
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    // Setting flags hides a visible window, so call this before show.
    window->setWindowFlags(flags);
    window->setWindowIcon(appIcon());
}

} // namespace tw::ui
