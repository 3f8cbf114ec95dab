// The four calculator tabs as a user meets them beyond their fixed captions:
// what a reading box tells of its unit, and what a screen reader hears when
// a result appears.
#include "Announced.h"
#include "common/MainWindowFixture.h"
#include "Tooltip.h"
#include "common/TestMain.h"

class TestTabUsability : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_f;

private slots:
    void init() { tw::test::openMainWindow(m_f); }
    void cleanup() { tw::test::closeMainWindow(m_f); }

    // Every reading box shows its unit and a typical value on hover, and a
    // screen reader hears the unit (or, where the caption names it, the
    // same sentence) after the box's name.
    void readingBoxesTellTheirUnit_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("described");
        const auto row = [](const char *name, int tab, const char *box, const char *tip,
                            const char *unit) {
            QTest::newRow(name) << tab << box << QString::fromUtf8(tip)
                                << (*unit ? QString::fromUtf8(unit) : QString::fromUtf8(tip));
        };
        row("Shallow depth", 0, "txtShallow(1)", "Depth at the shallow end in feet, for example 3", "feet");
        row("Deep end depth", 0, "txtDeep(0)", "Depth at the deep end in feet, for example 8", "feet");
        row("Length", 0, "txtLen(0)", "Pool length in feet, for example 30", "");
        row("Width", 0, "txtWid(2)", "Pool width in feet, for example 15", "");
        row("Chemistry pH", 1, "txtpH(2)", "pH of the water, a number from 0 to 14, for example 7.4", "");
        row("Temp", 1, "txtTemp", "Water temperature in °F, for example 80", "°F");
        row("Total Alkalinity", 1, "txtTotAlk", "Total alkalinity in ppm, for example 100", "ppm");
        row("Calcium hardness", 1, "txtCalHd", "Calcium hardness in ppm, for example 300", "ppm");
        row("Stabilizer pH", 3, "txtpH(1)", "pH of the water, a number from 0 to 14, for example 7.4", "");
        row("Chlorine", 3, "txtCl", "Free chlorine in ppm, for example 2", "ppm");
        row("Stabilizer", 3, "txtStb", "Stabilizer (cyanuric acid) level in ppm, for example 20", "ppm");
    }
    void readingBoxesTellTheirUnit()
    {
        QFETCH(int, tab);
        QFETCH(QString, box);
        QFETCH(QString, tip);
        QFETCH(QString, described);
        m_f->showTab(tab);
        QCOMPARE(tooltipOf(m_f->box(box)), tip);
        QCOMPARE(m_f->spoken(box, QAccessible::Description), described);
    }

    // A result that appears in a read-only box is told to a screen reader
    // though the focus stays on the button: as a notification named by the
    // box and its figure, on the box.
    void resultsAreAnnounced()
    {
        m_f->showTab(0);
        for (const auto &[box, text] : {std::pair{"txtShallow(1)", "3"}, {"txtDeep(0)", "8"},
                                        {"txtLen(0)", "30"}, {"txtWid(2)", "15"}})
            m_f->type(QString::fromLatin1(box), QString::fromLatin1(text));
        QVERIFY(m_f->click("Command1").empty());
        QCOMPARE(announcedBy(m_f->box("txtResult")), QStringLiteral("Approx. pool volume (in gals): 20,250"));
        QCOMPARE(QAccessible::queryAccessibleInterface(tw::ui::announcementOf(m_f->box("txtResult")))
                     ->parent()->object(),
                 m_f->box("txtResult"));

        m_f->showTab(2);
        m_f->click("Command2");
        QCOMPARE(announcedBy(m_f->box("txtRes")),
                 QStringLiteral("Approx. # of gallons of paint needed: 6 for 2 good coats. Surface area "
                                "(sq ft): 720"));

        m_f->showTab(1);
        for (const auto &[box, text] : {std::pair{"txtpH(2)", "7.5"}, {"txtTemp", "80"},
                                        {"txtTotAlk", "110"}, {"txtCalHd", "350"}})
            m_f->type(QString::fromLatin1(box), QString::fromLatin1(text));
        QCOMPARE(m_f->click("Command3").size(), size_t(1));
        QCOMPARE(announcedBy(m_f->box("txtSI")), QStringLiteral("SI: 0.50"));

        // A new figure is told afresh; a refused press changes nothing.
        m_f->type("txtpH(2)", QStringLiteral("7.0"));
        m_f->click("Command3");
        QCOMPARE(announcedBy(m_f->box("txtSI")), QStringLiteral("SI: 0.00"));
        m_f->type("txtpH(2)", QStringLiteral("7,4"));
        m_f->click("Command3");
        QCOMPARE(announcedBy(m_f->box("txtSI")), QStringLiteral("SI: 0.00"));
    }
};

TIDEWELL_GUI_TEST_MAIN(TestTabUsability)
#include "tst_tab_usability.moc"
