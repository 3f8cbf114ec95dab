// The saturation index's factors as the balance tables give them, for
// readings that are numbers already: the same rows Module1's Rate
// procedures read, the last row that holds winning.
#pragma once

namespace tw {

// NaN for NaN, which no row holds for.
double calciumFactor(double ppm);
double alkalinityFactor(double ppm);
double temperatureFactor(double fahrenheit);

} // namespace tw
