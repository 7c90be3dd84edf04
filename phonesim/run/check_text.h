// How the checks compare texts and print them in their failure messages.
#pragma once
#include <string>
#include <string_view>

namespace core {
class PhoneCore;
}

namespace phonesim {

// A text matches a pattern as its units are stored or as the phone shows them (CP1251 units as
// Cyrillic letters); a pattern ending in '*' matches every text that starts with what comes
// before it.
bool textMatches(const core::PhoneCore& phone, std::u16string_view text, std::u16string_view pattern);

// Units in double quotes, as UTF-8 with line breaks written \n.
std::string inQuotes(std::u16string_view units);
// The same, as the phone shows them.
std::string quotedShown(const core::PhoneCore& phone, std::u16string_view units);

}  // namespace phonesim
