/*
 * Drives the application's own windows from inside the process, finding controls by object name
 * and letting the event loop run before pictures are taken. The environment has to be redirected
 * first, since the sample log is written to whatever default path then applies. Saving and
 * appending report failure through their result, while typing and pressing only print to stderr
 * when a control is not found.
 */
#include "ShotParts.h"

#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"

#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

namespace tw::shots {

void useScratchFolders(const QTemporaryDir &scratch)
{
    qputenv("HOME", QFile::encodeName(scratch.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    // Keeps polling for the whole time, even when no events are waiting, so timers that fall due
    // meanwhile still fire. With `ms` at 0 no events are processed at all.
    while (t.elapsed() < ms)
        QApplication::processEvents();
}

bool save(QWidget *window, const QDir &folder, const char *name)
{
    settle();
    const QString path = folder.filePath(QString::fromLatin1(name));
    // The image format follows from the suffix of `name`, and an existing file of that name is
    // overwritten.
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void type(QWidget *window, const char *box, const char *text)
{
    if (auto *edit = window->findChild<QLineEdit *>(QString::fromLatin1(box)))
        edit->setText(QString::fromUtf8(text));
    else
        std::fprintf(stderr, "no box %s\n", box);
}

void press(QWidget *window, const char *button)
{
    // A disabled button ignores click() and nothing is printed. If the click opens a modal dialog
    // that blocks, this call returns only after it closes, so the dialog must be answered from a
    // timer.
    if (auto *b = window->findChild<QPushButton *>(QString::fromLatin1(button)))
        b->click();
    else
        std::fprintf(stderr, "no button %s\n", button);
}

namespace {

// pH creeping up, alkalinity and hardness corrected.
QList<LogEntry> sampleTests()
{
    struct Test {
        const char *time;
        Readings<const char *> readings;
        const char *comment;
    };
    const Test tests[] = {
        {"2024-05-04T10:00:00", {"7.1", "68", "180", "70"}, "Opened the pool for the season"},
        {"2024-05-18T10:30:00", {"7.3", "72", "190", "85"}, "Added baking soda"},
        {"2024-06-01T09:15:00", {"7.5", "77", "220", "95"}, ""},
        {"2024-06-15T18:40:00", {"7.6", "81", "240", "100"}, "Pool party, lots of swimmers"},
        {"2024-06-29T09:00:00", {"7.9", "84", "260", "110"}, "Heat wave"},
        {"2024-07-13T08:45:00", {"7.7", "85", "280", "115"}, "Added muriatic acid"},
        {"2024-07-27T09:20:00", {"7.5", "83", "300", "105"}, ""},
        {"2024-08-10T10:10:00", {"7.4", "80", "310", "100"}, "Water looks great"},
    };
    QList<LogEntry> entries;
    // The times carry no zone, so they are read as local time: at UTC+2, 10:00 becomes 08:00 UTC.
    for (const Test &t : tests)
        entries << LogEntry{0, QDateTime::fromString(QString::fromLatin1(t.time), Qt::ISODate).toUTC(),
                            convertReadings(t.readings, [](const char *text) { return QString::fromLatin1(text); }),
                            QString::fromLatin1(t.comment), true};
    return entries;
}

} // namespace

bool appendSampleTests()
{
    TestLog log(TestLog::defaultPath());
    const auto added = log.appendAll(sampleTests());
    if (!added.ok())
        std::fprintf(stderr, "%s\n", qPrintable(added.error));
    return added.ok();
}

ui::frmLog *openLog(ui::frmMain &window)
{
    window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
    // Asked for only after the trigger, which is what opens the window.
    ui::frmLog *log = ui::controllerOf(window.logCommands())->window().window();
    if (log)
        settle();
    return log;
}

} // namespace tw::shots
