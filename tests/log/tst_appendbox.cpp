// The "Append to Log" box over the Chemistry tab, driven as people drive
// it: the box shows the readings it will store, with their units, and the
// index they give.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"

#include "core/Chemistry.h"

#include "log/TestLog.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTimer>

using tw::LogEntry;
using tw::TestLog;
using tw::test::ModalScript;
using tw::test::runWithModals;

namespace {

struct Spoken {
    QString value;
    QString description;
};

// Every named box of a window as a screen reader reads it.
QMap<QString, Spoken> accessibilityTree(QWidget *window)
{
    QMap<QString, Spoken> found;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *face) {
        if (!face)
            return;
        const QString name = face->text(QAccessible::Name);
        if (face->role() == QAccessible::EditableText && !name.isEmpty() && !found.contains(name))
            found.insert(name, {face->text(QAccessible::Value), face->text(QAccessible::Description)});
        for (int i = 0; i < face->childCount(); ++i)
            walk(face->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return found;
}

QPushButton *dialogButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

} // namespace

class TestAppendBox : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_f;
    QString m_dataDir;

    QString logPath() const { return TestLog::defaultPath(); }
    void typeReadings(const QStringList &tabOrder)
    {
        m_f->showTab(1);
        const char *names[] = {"txtpH(2)", "txtTemp", "txtTotAlk", "txtCalHd"};
        for (int i = 0; i < 4; ++i)
            m_f->type(QString::fromLatin1(names[i]), tabOrder[i]);
    }
    // Presses "Append to Log" and lets `drive` work the box, from the box's
    // own event loop (where the boxes it opens are answered).
    ModalScript pressAppend(const std::function<void(QDialog *, QPlainTextEdit *)> &drive)
    {
        ModalScript script;
        script.onComment = [&drive](QDialog *dialog, QPlainTextEdit *comment) {
            QTimer::singleShot(0, dialog, [&drive, dialog, comment] { drive(dialog, comment); });
        };
        auto *button = m_f->button(QStringLiteral("cmdAppender"));
        runWithModals([&] { QTest::mouseClick(button, Qt::LeftButton); }, script);
        return script;
    }

private slots:
    void init()
    {
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(m_dataDir.contains(QStringLiteral(".qttest")));
        QDir(m_dataDir).removeRecursively();
        tw::test::openMainWindow(m_f);
    }
    void cleanup()
    {
        tw::test::closeMainWindow(m_f);
        QDir(m_dataDir).removeRecursively();
    }

    // The box shows the four readings as they will be stored (trimmed), in
    // the tab's order and captions, with their units, and the index
    // "Calculate SI" shows for them; a screen reader hears each with its
    // unit, as on the tab.
    void theBoxShowsWhatItWillStore_data()
    {
        QTest::addColumn<QStringList>("typed");   // pH, Temp, TA, CH, as on the tab
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("si");
        QTest::newRow("ok") << QStringList{"7.5", "80", "110", "350"} << QStringList{"7.5", "80", "110", "350"}
                            << "0.50";
        QTest::newRow("too low") << QStringList{"7.0", "60", "60", "150"} << QStringList{"7.0", "60", "60", "150"}
                                 << "-1.00";
        QTest::newRow("too high, a typo of 500 for 50") << QStringList{"8.0", "90", "150", "500"}
                                                        << QStringList{"8.0", "90", "150", "500"} << "1.50";
        QTest::newRow("blanks and a thousands comma") << QStringList{" 7.196 ", "30", "110 ", "1,300"}
                                                      << QStringList{"7.196", "30", "110", "1,300"}
                                                      << QString::fromStdString(
                                                             *tw::siFigure({"7.196", "30", "110", "1,300"}));
    }
    void theBoxShowsWhatItWillStore()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, si);
        typeReadings(typed);
        QMap<QString, Spoken> tree;
        QStringList unitsShown;
        const ModalScript script = pressAppend([&](QDialog *dialog, QPlainTextEdit *) {
            tree = accessibilityTree(dialog);
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->isVisible())
                    unitsShown << label->text();
            dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(script.commentDialogs.size(), size_t(1));
        const std::pair<const char *, const char *> fields[] = {
            {"pH", ""}, {"Temp", "°F"}, {"Total Alkalinity", "ppm"}, {"Calcium hardness", "ppm"}};
        for (int i = 0; i < 4; ++i) {
            const QString name = QString::fromLatin1(fields[i].first);
            QVERIFY2(tree.contains(name), qPrintable(QStringList(tree.keys()).join(", ")));
            QCOMPARE(tree[name].value, shown[i]);
            QVERIFY2(tree[name].description.contains(QString::fromUtf8(fields[i].second)),
                     qPrintable(name + ": " + tree[name].description));
        }
        QVERIFY(tree.contains(QStringLiteral("SI")));
        QCOMPARE(tree[QStringLiteral("SI")].value, si);
        // The units are on screen, not only spoken.
        QVERIFY2(unitsShown.contains(QStringLiteral("°F")) && unitsShown.contains(QStringLiteral("ppm")),
                 qPrintable(unitsShown.join(" | ")));
        QVERIFY(!QFileInfo::exists(logPath()) || TestLog(logPath()).entries().value.isEmpty());
    }
};

TIDEWELL_GUI_TEST_MAIN(TestAppendBox)

#include "tst_appendbox.moc"
