// The values the calculations hand to one another; all empty at start-up,
// none saved.
#pragma once

#include "LooseValue.h"

namespace tw {

struct PoolRecord {
    LooseValue VolumeText;
    LooseValue VolumeKl;
    LooseValue LengthFt;
    LooseValue WidthFt;
    LooseValue ShallowFt;
    LooseValue DeepFt;
    LooseValue ShapeFactor;
    LooseValue PoolShape;
    LooseValue CalciumText;
    LooseValue AlkalinityText;
    LooseValue PhText;
    LooseValue TempText;
    LooseValue CalciumFactor;
    LooseValue AlkalinityFactor;
    LooseValue TempFactor;
    LooseValue SiText;
    LooseValue PhAdvice;
    LooseValue CalciumAdvice;
    LooseValue AlkalinityAdvice;
    LooseValue StabilizerAdvice;
};

} // namespace tw
