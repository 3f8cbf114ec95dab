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

// A pH with a comma, which groups digits, read as `read`; `meant` the
// reading with a full stop.
inline QString phCommaText(const QString &typed, const QString &read, const QString &meant)
{
    return QStringLiteral("The pH box holds \"%1\": a comma only groups digits, so this reads as "
                          "%2, outside the pH scale of 0 to 14. Please use a full stop for the "
                          "decimal point (for example %3) and try again.")
        .arg(typed, read, meant);
}

// A reading with a comma after its decimal point.
inline QString commaNotANumberText(const QString &caption, const QString &typed, const QString &meant)
{
    return QStringLiteral("The %1 box holds \"%2\", which cannot be read as a number: a comma "
                          "only groups the digits before the decimal point. Please use a full "
                          "stop for the decimal point (for example %3) and try again.")
        .arg(caption, typed, meant);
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
