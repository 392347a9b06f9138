#pragma once
// The family key that font scanning and font choice compare: a font or family name
// without subset tag and style suffix, letters and digits only, lower case.

#include <string>
#include <string_view>

namespace Quorvex {

// "ABCDEF+Arial-BoldMT" gives "arial"; "Noto Sans" gives "notosans"; possibly empty.
std::string NormalizeFontName(std::string_view name);

}  // namespace Quorvex
