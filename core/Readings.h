// The four readings of a pool test as one type wherever they go: typed on
// the Chemistry tab (Readings<std::string>), kept by the log (its
// LogReadings, of QString), read in place from the log or a file
// (Readings<std::string_view>) and drawn as numbers (Readings<double>).
// One field order for every form; a form becomes another through
// convertReadings, field to field, never by hand. The log window's columns
// (pH, Temp, CH, TA) and the Chemistry tab's boxes (pH, Temp, TA, CH) show
// them in orders of their own: that is display, not data.
#pragma once

#include <array>
#include <functional>
#include <type_traits>

namespace tw {

template <typename T>
struct Readings {
    T ph;           // PhText, from txtpH(2)
    T temp;         // TempText, from txtTemp: degrees Fahrenheit
    T calcium;      // CalciumText, from txtCalHd: calcium hardness in ppm
    T alkalinity;   // AlkalinityText, from txtTotAlk: total alkalinity in ppm

    bool operator==(const Readings &) const = default;
};

// The fields in their order, for a walk over the four that needs their
// place (a statement's parameters, a file's columns, which follow it).
template <typename T>
inline constexpr std::array<T Readings<T>::*, 4> kReadingFields{
    &Readings<T>::ph, &Readings<T>::temp, &Readings<T>::calcium, &Readings<T>::alkalinity};

// Each reading through `convert` (a function, a member function or a
// lambda), into the same field of the result.
template <typename T, typename Convert>
auto convertReadings(const Readings<T> &readings, Convert &&convert)
{
    using Value = std::decay_t<std::invoke_result_t<Convert &, const T &>>;
    return Readings<Value>{std::invoke(convert, readings.ph), std::invoke(convert, readings.temp),
                           std::invoke(convert, readings.calcium),
                           std::invoke(convert, readings.alkalinity)};
}

} // namespace tw
