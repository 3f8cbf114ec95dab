// The refusals of readings and volumes no pool can have, as the user reads
// them, for the suites that show them.
#pragma once

#include <QString>

inline QString volumeBelowZeroText(const QString &gallons)
{
    return QStringLiteral("The pool volume is %1 gallons, and a pool cannot hold less than no "
                          "water. Please check the length, width and depths on the Capacity tab "
                          "and calculate the volume again.")
        .arg(gallons);
}

inline QString phOutOfRangeText(const QString &typed)
{
    return QStringLiteral("The pH box holds \"%1\", which is outside the pH scale of 0 to 14. "
                          "Please check the reading and try again.")
        .arg(typed);
}

inline QString notANumberText(const QString &caption, const QString &typed)
{
    return QStringLiteral("The %1 box holds \"%2\", which cannot be read as a number. Please type "
                          "the reading as a plain number, with no unit or other words, and try "
                          "again.")
        .arg(caption, typed);
}

inline QString outOfRangeText(const QString &caption, const QString &typed)
{
    return QStringLiteral("The %1 box holds \"%2\", which is too far out of range to work out a "
                          "dose for your pool. Please check the reading and try again.")
        .arg(caption, typed);
}
