// Conversions between the phone's 16-bit text units and host UTF-8 strings.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// Each unit as the code point of the same value. Surrogate units (0xD800-0xDFFF) have no code
// point of their own and become U+FFFD, so the result is always valid UTF-8.
std::string unitsToUtf8(std::u16string_view units);

// Code points above 0xFFFF become '?'; each byte of an invalid sequence becomes U+FFFD.
std::u16string utf8ToUnits(std::string_view utf8);

// nullopt when the text is not valid UTF-8 or holds a code point above 0xFFFF.
std::optional<std::u16string> utf8ToUnitsExact(std::string_view utf8);

}  // namespace fw
