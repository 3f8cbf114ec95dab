#include "Module1.h"

namespace tw {

void Module1::ConvertVolumeToKl()
{
    // US gallons to kilolitres, the product first as the figures were always
    // worked out. VolumeText is the Capacity result ("12,345"), so grouping
    // commas count as digits; a VolumeText that is somehow not a number gives
    // 0 rather than a stale figure from an earlier volume.
    const std::optional<double> gallons = record.VolumeText.toNumber();
    record.VolumeKl = LooseValue::number(gallons ? (3.785412 * *gallons) / 1000.0 : 0.0);
}

} // namespace tw
