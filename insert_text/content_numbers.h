#pragma once
// Numbers as insertion writes them into PDF text: fixed decimals with a point whatever
// the locale, never "nan" or "inf".

#include <string>

namespace Quorvex {

// `value` with exactly `decimals` digits after the point ("%.3f" without the locale);
// a value that is no finite number is written as 0, and a negative zero without its sign.
std::string FormatFixed(double value, int decimals);

}  // namespace Quorvex
