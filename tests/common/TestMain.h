// main() for the Tidewell GUI suites: a real QApplication styled like the
// program, and Qt's test mode, so no suite touches a user's files.
#pragma once

#include "ui/shared/AppStyle.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

// The body of such a main(), for a suite whose main() looks at its
// arguments first (tests/log/LogGuiFixture.h).
#define TIDEWELL_GUI_TEST_RUN(TestClass)                                    \
    QStandardPaths::setTestModeEnabled(true);                              \
    QApplication app(argc, argv);                                          \
    tw::ui::applyAppStyle(app);                                            \
    QApplication::setQuitOnLastWindowClosed(false);                        \
    TestClass tc;                                                          \
    QTEST_SET_MAIN_SOURCE_PATH                                             \
    return QTest::qExec(&tc, argc, argv);

#define TIDEWELL_GUI_TEST_MAIN(TestClass)                                   \
    int main(int argc, char *argv[])                                       \
    {                                                                      \
        TIDEWELL_GUI_TEST_RUN(TestClass)                                   \
    }
