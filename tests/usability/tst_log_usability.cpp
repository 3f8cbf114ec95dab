// The log window as a user meets it beyond its six columns: the questions
// it asks, the empty list, the focus on its rows, its headers and the entry
// dialog, read as a screen reader reads them and driven by keys.
#include "LogWindowFixture.h"
#include "Tooltip.h"
#include "common/TestMain.h"

#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/frmLog.h"

#include <QAccessible>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QAction>
#include <QDialog>
#include <QHelpEvent>
#include <QToolTip>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>

using namespace tw::test;
using tw::TestLog;
using tw::ui::frmLog;

namespace {

// A dark palette as desktops give it: light text on dark grey.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// The desktop's palette changed under the open windows. A running
// program's event loop hands it to every widget; a test has no such loop,
// so it is handed over here as Qt does it, parents before children.
void turnPalette(const QPalette &palette)
{
    QApplication::setPalette(palette);
    QWidgetList widgets = QApplication::allWidgets();
    const auto depth = [](const QWidget *w) {
        int d = 0;
        while ((w = w->parentWidget()))
            ++d;
        return d;
    };
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&](const QWidget *a, const QWidget *b) { return depth(a) < depth(b); });
    QEvent changed(QEvent::ApplicationPaletteChange);
    for (QWidget *widget : widgets)
        QApplication::sendEvent(widget, &changed);
}

} // namespace

class TestLogUsability : public QObject {
    Q_OBJECT

    LogWindowFixture m_f;

    // Runs `action`; its one question is answered by `answer` (a key, or a
    // button's text) and what it showed is returned.
    static ModalScript ask(const std::function<void()> &action, const QVariant &answer)
    {
        ModalScript script;
        script.onBox = [answer](QMessageBox *box) {
            if (box->objectName() != QLatin1String("tidewellQuestion"))
                return true;
            if (answer.typeId() == QMetaType::Int) {
                QTest::keyClick(box, Qt::Key(answer.toInt()));
                return false;
            }
            pressButtonNamed(box, answer.toString());
            return false;
        };
        runWithModals(action, script);
        return script;
    }

    // Opens Entry > Edit entry on the first row; the dialog once shown.
    QDialog *editFirstEntry(frmLog *window)
    {
        LogWindowFixture::list(window)->setCurrentIndex(window->model()->index(0, 0));
        window->findChild<QAction *>(QStringLiteral("actEditEntry"))->trigger();
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("logEntryDialog"));
        if (dialog && !QTest::qWaitForWindowActive(dialog))
            return nullptr;
        return dialog;
    }

private slots:
    void init() { m_f.open(); }
    void cleanup() { m_f.close(); }

    // Delete entry, Restore and Clear Log ask with a button named for what
    // they do, and Cancel; Cancel is the default, so Enter and Esc keep
    // the log as it is.
    void questionsNameTheirAction_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::newRow("delete") << "actDeleteEntry" << "Delete entry" << "Delete";
        QTest::newRow("restore") << "actRestore" << "Restore from backup" << "Restore";
        QTest::newRow("clear") << "mnuClearLog" << "Clear Log" << "Clear Log";
    }
    void questionsNameTheirAction()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, action);
        m_f.seed({{"7.2", "78", "300", "120"}, {"7.6", "82", "350", "100"}});
        QTemporaryDir folder;
        const QString backup = folder.filePath(QStringLiteral("backup.sqlite"));
        QVERIFY(TestLog(m_f.logPath()).backupTo(backup).ok());
        m_f.seed({{"7.4", "80", "320", "110"}});
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        LogWindowFixture::list(window)->setCurrentIndex(window->model()->index(0, 0));
        QAction *entry = command == QLatin1String("mnuClearLog")
            ? m_f.main->menuEntry(command)
            : window->findChild<QAction *>(command);
        QVERIFY(entry);
        auto run = [&](const QVariant &answer) {
            if (command == QLatin1String("actRestore"))
                answerSaveDialog(backup, nullptr);
            return ask([entry] { entry->trigger(); }, answer);
        };

        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
            const ModalScript kept = run(key);
            QCOMPARE(kept.boxes.size(), size_t(1));
            QCOMPARE(kept.boxes[0].title, title);
            QCOMPARE(kept.boxes[0].icon, QMessageBox::Question);
            QCOMPARE(kept.boxes[0].buttons, (QStringList{action, "Cancel"}));
            QCOMPARE(kept.boxes[0].defaultButton, QMessageBox::Cancel);
            QCOMPARE(TestLog(m_f.logPath()).count().value, 3);
        }
        QCOMPARE(run(QStringLiteral("Cancel")).boxes.size(), size_t(1));
        QCOMPARE(TestLog(m_f.logPath()).count().value, 3);

        run(action);
        const qint64 left = command == QLatin1String("actDeleteEntry") ? 2
            : command == QLatin1String("actRestore")                   ? 2
                                                                       : 0;
        QTRY_COMPARE(TestLog(m_f.logPath()).count().value, left);
    }

    // Edit entry's readings tell their unit as the Chemistry tab's do: on
    // hover, and to a screen reader after the name.
    void editEntryReadingsTellTheirUnit()
    {
        m_f.seed({{"7.4", "80", "320", "110"}});
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        QDialog *dialog = editFirstEntry(window);
        QVERIFY(dialog);
        auto *tabPh = m_f.main->box(QStringLiteral("txtpH(2)"));
        for (const char *name : {"txtpH", "txtTemp", "txtTotAlk", "txtCalHd"}) {
            auto *box = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
            QVERIFY2(box, name);
            // The tab's box of the same reading.
            QLineEdit *tab = qstrcmp(name, "txtpH") == 0 ? tabPh : m_f.main->box(QString::fromLatin1(name));
            QVERIFY(!tab->toolTip().isEmpty());
            QCOMPARE(tooltipOf(box), tab->toolTip());
            QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(box);
            QCOMPARE(spoken->text(QAccessible::Description),
                     QAccessible::queryAccessibleInterface(tab)->text(QAccessible::Description));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog->findChild<QLineEdit *>("txtTemp"))
                     ->text(QAccessible::Description),
                 QString::fromUtf8("°F"));
        dialog->reject();
    }

    // An empty log says in the list, under the six headers, that no test is
    // recorded and how to add one; a screen reader hears it as the list's
    // description, which goes once the first test is appended.
    void anEmptyLogSaysHowToAddATest()
    {
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        QTableView *list = LogWindowFixture::list(window);
        QCOMPARE(QApplication::focusWidget(), list);
        const QString said = QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description);
        QCOMPARE(said, QStringLiteral("The log has no entries yet. Record your water tests with \"Append "
                                      "to Log\" on the Chemistry tab, or bring them in with Import\u2026 "
                                      "on the Log menu."));
        QStringList headers;
        for (int i = 0; i < list->horizontalHeader()->count(); ++i)
            headers << window->model()->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Date & Time", "pH", "Temp", "CH", "TA", "Comments"}));
        // Drawn in the rows' place: pixels far from the list's background.
        const QImage shot = list->viewport()->grab().toImage();
        const QColor base = list->palette().color(QPalette::Base);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                inked += qAbs(c.red() - base.red()) + qAbs(c.green() - base.green())
                        + qAbs(c.blue() - base.blue()) > 240;
            }
        }
        if (qEnvironmentVariableIsSet("TIDEWELL_GRABS"))
            window->grab().save(qEnvironmentVariable("TIDEWELL_GRABS") + QStringLiteral("/empty-log.png"));
        QVERIFY2(inked > 300, qPrintable(QString::number(inked)));

        m_f.main->showTab(1);
        for (const auto &[box, text] : {std::pair{"txtpH(2)", "7.4"}, {"txtTemp", "80"},
                                        {"txtTotAlk", "110"}, {"txtCalHd", "320"}})
            m_f.main->type(QString::fromLatin1(box), QString::fromLatin1(text));
        ModalScript append;
        append.comment = QStringLiteral("first test");
        runWithModals([&] { QTest::mouseClick(m_f.main->button("cmdAppender"), Qt::LeftButton); }, append);
        QTRY_COMPARE(window->model()->rowCount(), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), QString());
    }

    // Enter in a reading of Edit entry presses OK: the entry is saved as
    // typed and the form closes.
    void enterInAReadingPressesOk()
    {
        m_f.seed({{"7.4", "80", "320", "110"}});
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        QPointer<QDialog> dialog = editFirstEntry(window);
        QVERIFY(dialog);
        auto *temp = dialog->findChild<QLineEdit *>(QStringLiteral("txtTemp"));
        temp->setFocus();
        temp->selectAll();
        QTest::keyClicks(temp, QStringLiteral("82"));
        ModalScript none;
        none.onDialog = [](QDialog *) { return true; };   // the form itself is left to the keys
        runWithModals([&] { QTest::keyClick(temp, Qt::Key_Return); }, none);
        QVERIFY(none.boxes.empty());
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(TestLog(m_f.logPath()).entries().value.value(0).readings.temp, QStringLiteral("82"));
    }

    // The current row's focus frame stands out in a dark palette: along
    // its edge, pixels far from the selected row's own colour.
    void currentRowIsVisibleInADarkPalette()
    {
        const QPalette light = QApplication::palette();
        QApplication::setPalette(darkPalette());
        const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
        m_f.seed({{"7.4", "80", "320", "110"}, {"7.5", "81", "330", "100"}});
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        QTableView *list = LogWindowFixture::list(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);
        const QImage shot = list->viewport()->grab().toImage();
        if (qEnvironmentVariableIsSet("TIDEWELL_GRABS"))
            window->grab().save(qEnvironmentVariable("TIDEWELL_GRABS") + QStringLiteral("/log-dark.png"));
        const qreal ratio = shot.devicePixelRatio();
        const QColor row = list->palette().color(QPalette::Highlight);
        const QRect rect = list->visualRect(list->currentIndex());
        int framed = 0;
        const int bottom = int((rect.bottom()) * ratio);
        for (int x = int(8 * ratio); x < int(600 * ratio); ++x) {
            const QColor c = shot.pixelColor(x, bottom);
            framed += qAbs(c.red() - row.red()) + qAbs(c.green() - row.green())
                    + qAbs(c.blue() - row.blue()) > 300;
        }
        QVERIFY2(framed > int(500 * ratio), qPrintable(QString::number(framed)));
    }

    // A desktop turned dark while the log is open turns the list dark too:
    // its rows' text and background follow the palette, they are not the
    // colours it had when it opened.
    void listFollowsAPaletteChange()
    {
        const QPalette light = QApplication::palette();
        const auto restore = qScopeGuard([&] { turnPalette(light); });
        m_f.seed({{"7.4", "80", "320", "110"}});
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        QTableView *list = LogWindowFixture::list(window);
        turnPalette(darkPalette());
        QCOMPARE(list->palette().color(QPalette::Base), darkPalette().color(QPalette::Base));
        QCOMPARE(list->palette().color(QPalette::Text), darkPalette().color(QPalette::Text));
        // Drawn so: under the one row, the list's background is dark.
        const QImage shot = list->viewport()->grab().toImage();
        const QColor below = shot.pixelColor(shot.width() / 2, shot.height() - 4);
        QVERIFY2(below.lightness() < 80, qPrintable(below.name()));
    }

    // Each column header, short as it is fixed, carries its full name and
    // unit as its description, and shows it on hover.
    void headersCarryTheirFullName()
    {
        m_f.seed({{"7.4", "80", "320", "110"}});
        frmLog *window = m_f.viewLog();
        QVERIFY(window);
        QTableView *list = LogWindowFixture::list(window);
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table && table->tableInterface());
        const QStringList want{"Date & Time: when the water was tested", "pH: pH of the water",
                               QString::fromUtf8("Temp: water temperature, °F"),
                               "CH: calcium hardness, ppm", "TA: total alkalinity, ppm",
                               "Comments: your notes on the test"};
        const QStringList names{"Date & Time", "pH", "Temp", "CH", "TA", "Comments"};
        for (int column = 0; column < 6; ++column) {
            QAccessibleInterface *cell = table->tableInterface()->cellAt(0, column);
            QVERIFY(cell && cell->tableCellInterface());
            const QList<QAccessibleInterface *> headers = cell->tableCellInterface()->columnHeaderCells();
            const auto deleteHeaders = qScopeGuard([&] {
                for (QAccessibleInterface *header : headers)
                    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
            });
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers.first()->text(QAccessible::Name), names[column]);
            QCOMPARE(headers.first()->text(QAccessible::Description), want[column]);
        }
        QHeaderView *header = list->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(3) + 10, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &help);
        QCOMPARE(QToolTip::text(), QStringLiteral("CH: calcium hardness, ppm"));
        QToolTip::hideText();
    }
};

TIDEWELL_GUI_TEST_MAIN(TestLogUsability)
#include "tst_log_usability.moc"
