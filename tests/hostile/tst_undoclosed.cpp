// The log window's close box pressed while one of its writes is still
// under way — waiting for another Tidewell's command, in the moment before
// the note that says so shows: the window stays until the write is done,
// as it would once the note were up, and the write ends as it would have.
#include "log/LogWindowDriver.h"

#include "common/TestMain.h"

#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

using namespace tw;
using namespace tw::test;
using tw::ui::frmLog;

class TestUndoClosed : public QObject {
    Q_OBJECT

    LogWindowDriver m_d;

private slots:
    void init() { m_d.start(); }
    void cleanup() { m_d.stop(); }

    void closedWhileAWriteWaits_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("after");   // entry 2's comment once it is done
        QTest::newRow("Undo") << QStringLiteral("undo") << QStringLiteral("seed-2");
        QTest::newRow("Delete") << QStringLiteral("delete") << QString();
        QTest::newRow("a comment typed in place") << QStringLiteral("comment") << QStringLiteral("typed");
    }
    void closedWhileAWriteWaits()
    {
        QFETCH(QString, write);
        QFETCH(QString, after);
        m_d.seed(taggedEntries("seed", 3, QDate(2026, 6, 1)));
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        if (write == QLatin1String("undo")) {
            QPlainTextEdit *editor = LogWindowDriver::typeComment(window, LogWindowDriver::rowOf(window, 2),
                                                                  QStringLiteral("mine"));
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_Tab);
            QTRY_COMPARE(TestLog(m_d.logPath()).entry(2).value.comment, QStringLiteral("mine"));
        }
        QProcess other;
        startProbe(other, {"hold-as-command", m_d.logPath(), "1500", "restoring"});
        QVERIFY(other.waitForReadyRead(10000));
        const QPointer<frmLog> alive(window);
        bool closedDuring = false;
        // The close box, the platform's way, as the write begins, before the
        // note shows.
        const auto closeSoon = [&, window] {
            QTimer::singleShot(100, window, [&, window] {
                window->windowHandle()->close();
                closedDuring = !alive || !window->isVisible();
            });
        };
        ModalScript script;
        script.answer = QStringLiteral("Delete");
        script.onOther = [](QWidget *) {};
        // Delete's question answered: the write begins.
        script.onBox = [&](QMessageBox *) {
            closeSoon();
            return true;
        };
        if (write != QLatin1String("delete"))
            closeSoon();
        runWithModals([&] {
            if (write == QLatin1String("undo")) {
                LogWindowDriver::action(window, "actUndo")->trigger();
            } else if (write == QLatin1String("delete")) {
                LogWindowDriver::select(window, LogWindowDriver::rowOf(window, 2));
                LogWindowDriver::action(window, "actDeleteEntry")->trigger();
            } else {
                QPlainTextEdit *editor = LogWindowDriver::typeComment(window, LogWindowDriver::rowOf(window, 2),
                                                                      QStringLiteral("typed"));
                QVERIFY(editor);
                QTest::keyClick(editor, Qt::Key_Tab);
            }
        }, script, 20000);
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(10000));
        QVERIFY(!closedDuring);
        QVERIFY(alive);
        // No box but Delete's question.
        QCOMPARE(script.boxes.size(), size_t(write == QLatin1String("delete") ? 1 : 0));
        const auto entry = TestLog(m_d.logPath()).entry(2);
        QCOMPARE(entry.ok() ? entry.value.comment : QString(), after);
        // Once it is done, the close box closes it.
        window->windowHandle()->close();
        QTRY_VERIFY(!alive);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestUndoClosed)
#include "tst_undoclosed.moc"
