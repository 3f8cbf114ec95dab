// The log family as the program itself reaches it: a module loaded on the
// first log command. Built twice: beside the program, where the build puts
// the module, and in a folder of its own without it.
#include "common/MainWindowFixture.h"
#include "common/ModalProbe.h"
#include "common/TestMain.h"

#include "ui/main/LogModule.h"

#include <QAction>
#include <QFile>

using namespace tw::ui;
using tw::test::answerBoxes;

namespace {

// The Qt libraries only the log family needs, as far as this process has
// mapped them.
QStringList mappedLogLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    const QByteArray mapped = maps.readAll();
    QStringList found;
    for (const char *library : {"libQt6Sql.so", "libQt6PrintSupport.so", "libQt6Charts.so"})
        if (mapped.contains(library))
            found << QString::fromLatin1(library);
    return found;
}

QWidget *logWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmLog"))
            return w;
    return nullptr;
}

} // namespace

class TestLogModule : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        tw::test::openMainWindow(m_main);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_main);
    }

#ifndef TIDEWELL_NO_LOG_MODULE
    void loadsOnTheFirstLogCommand()
    {
        QVERIFY2(QFile::exists(LogModule::filePath()), qPrintable(LogModule::filePath()));
        QCOMPARE(mappedLogLibraries(), QStringList());

        // An empty log may answer with a box of its own; the window opens all the same.
        run(QStringLiteral("mnuViewLog"));
        QWidget *log = logWindow();
        QVERIFY(log);
        QVERIFY(log->isVisible());
        QCOMPARE(mappedLogLibraries().size(), 3);
    }
#else
    void missingModuleIsTold_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("View Log") << QStringLiteral("mnuViewLog");
        QTest::newRow("Clear Log") << QStringLiteral("mnuClearLog");
        QTest::newRow("Append to Log") << QStringLiteral("cmdAppender");
    }
    void missingModuleIsTold()
    {
        QFETCH(QString, command);
        QVERIFY(!QFile::exists(LogModule::filePath()));

        const std::vector<tw::test::SeenBox> boxes = run(command);
        QCOMPARE(boxes.size(), size_t(1));
        const tw::test::SeenBox &box = boxes.front();
        QCOMPARE(box.title, QStringLiteral("Pool Test Log"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(box.applicationModal);
        const QString opening = QStringLiteral("The test log cannot be used: a part of Tidewell it "
                                               "needs could not be loaded.\n\n")
            + LogModule::filePath() + QLatin1Char('\n');
        QVERIFY2(box.text.startsWith(opening), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(QStringLiteral("\n\nPlease reinstall Tidewell.")),
                 qPrintable(box.text));

        QVERIFY(!logWindow());
        QCOMPARE(mappedLogLibraries(), QStringList());
        QVERIFY(m_main->window->isVisible());
    }
#endif

private:
    // The command as the user gives it: the menu entry, or the button on
    // the Chemistry tab. Every box it opens is answered.
    std::vector<tw::test::SeenBox> run(const QString &command) const
    {
        if (command.startsWith(QLatin1String("cmd"))) {
            m_main->showTab(1);
            return m_main->click(command);
        }
        auto *entry = m_main->window->findChild<QAction *>(command);
        if (!entry)
            qFatal("no menu entry %s", qPrintable(command));
        return answerBoxes([entry] { entry->trigger(); });
    }

    std::unique_ptr<MainWindowFixture> m_main;
};

TIDEWELL_GUI_TEST_MAIN(TestLogModule)
#include "tst_logmodule.moc"
