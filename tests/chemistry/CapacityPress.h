// "Calculate volume" on the Capacity tab, pressed as the user does, for the
// suites whose tabs read the volume it leaves.
#pragma once

#include "common/MainWindowFixture.h"
#include "RefusalTexts.h"

// Types shallow, deep, length and width, presses the button and returns
// what the result box shows. The press must show no box.
inline QString calculateVolume(const MainWindowFixture &f, const QStringList &dimensions)
{
    f.showTab(0);
    f.type("txtShallow(1)", dimensions[0]);
    f.type("txtDeep(0)", dimensions[1]);
    f.type("txtLen(0)", dimensions[2]);
    f.type("txtWid(2)", dimensions[3]);
    if (const auto seen = f.click("Command1"); !seen.empty())
        qFatal("Calculate volume showed \"%s\"", qPrintable(seen.front().text));
    return f.text("txtResult");
}

// Dimensions the Capacity tab accepts that give no volume a dose can be
// worked out for, what it shows for them, and the refusal the chemistry tabs
// give: the columns "dimensions", "shown" and "text".
inline void addVolumeRefusalRows()
{
    QTest::addColumn<QStringList>("dimensions");   // shallow, deep, length, width
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");

    QTest::newRow("shallow -3 and deep -8") << QStringList{"-3", "-8", "30", "15"} << "-20,250"
                                            << volumeBelowZeroText("-20,250");
    QTest::newRow("length -30") << QStringList{"3", "8", "-30", "15"} << "-20,250"
                                << volumeBelowZeroText("-20,250");
    QTest::newRow("width -15") << QStringList{"3", "8", "30", "-15"} << "-20,250"
                               << volumeBelowZeroText("-20,250");
    QTest::newRow("a sliver below zero") << QStringList{"1", "1", "-0.1", "1"} << "-0,001"
                                         << volumeBelowZeroText("-0,001");
    QTest::newRow("zero depths are no volume")
        << QStringList{"0", "0", "30", "15"} << "0,000"
        << QStringLiteral("You need to calculate pool volume first!");
}
