// The record fields the Capacity calculation writes, as kind and text, so a
// test can tell whether a refused calculation left them alone.
#pragma once

#include "core/PoolRecord.h"

#include <QString>
#include <QStringList>

namespace tw::test {

inline QString describe(const LooseValue &value)
{
    switch (value.kind()) {
    case LooseValue::Kind::Empty:
        return QStringLiteral("empty");
    case LooseValue::Kind::Number:
        return QStringLiteral("number ") + QString::fromStdString(value.toText());
    case LooseValue::Kind::Text:
        return QStringLiteral("text ") + QString::fromStdString(value.toText());
    }
    return {};
}

inline QStringList capacityFields(const PoolRecord &r)
{
    return {describe(r.VolumeText), describe(r.LengthFt),  describe(r.WidthFt),
            describe(r.ShallowFt),  describe(r.DeepFt),    describe(r.ShapeFactor),
            describe(r.PoolShape),  describe(r.VolumeKl)};
}

} // namespace tw::test
