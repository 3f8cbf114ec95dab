// Owns the pool record and the procedures several windows share. Like the
// record they read and write, the procedures take no arguments.
#pragma once

#include "PoolRecord.h"

namespace tw {

class Module1 {
public:
    PoolRecord record;

    // VolumeKl = (3.785412 x VolumeText) / 1000; empty VolumeText counts as 0.
    // A VolumeText that is not a number leaves VolumeKl 0.
    void ConvertVolumeToKl();

    // Balance tables: rate CalciumText, AlkalinityText, TempText and PhText.
    // Each reading must already be known to be a number (the caller checks).
    void RateCalciumHardness();
    void RateTotalAlkalinity();
    void RateTemperature();
    void RatePh();
};

} // namespace tw
