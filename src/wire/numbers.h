// Number text in the general format the wire uses: 15 significant digits, no thousands
// separator, plain notation for moderate magnitudes and "E" notation otherwise.
#pragma once

#include <string>
#include <string_view>

namespace quitandeiro {

// Writes value with 15 significant digits. Plain notation is used when the value has at most
// 15 digits before the separator and is 0.00001 or more in magnitude; otherwise the form is
// mantissa "E" exponent (1E20, -1.5E-7). NaN and infinities give "NAN", "INF" and "-INF".
std::string FloatToGeneralText(double value, char decimal_separator);

// Reads a number written with the given decimal separator, in plain or "E" notation, with
// optional sign and surrounding blanks. False when the text is not one number.
bool TryTextToFloat(std::string_view text, char decimal_separator, double& value);

}  // namespace quitandeiro
