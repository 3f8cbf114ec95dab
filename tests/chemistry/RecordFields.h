// The record as a list of "kind:text" entries, so a test can show that a
// refused press left every field alone.
#pragma once

#include "core/PoolRecord.h"

#include <QStringList>

// Record fields as "kind:text", to show that a refused press left them alone.
inline QStringList fields(const tw::PoolRecord &r)
{
    QStringList list;
    for (const tw::LooseValue *v :
         {&r.CalciumText, &r.AlkalinityText, &r.PhText, &r.TempText, &r.CalciumFactor,
          &r.AlkalinityFactor, &r.TempFactor, &r.SiText, &r.PhAdvice, &r.CalciumAdvice,
          &r.AlkalinityAdvice, &r.StabilizerAdvice})
        list << QString::number(int(v->kind())) + QLatin1Char(':')
                + QString::fromStdString(v->toText());
    return list;
}
