/*
 * Decides whether a text meets an expected pattern and puts texts in quotes for messages.
 * textMatches tries the text as given first, then as the screen's asShown renders it, so a pattern
 * may be written either way.
 */
#include "phonesim/check_text.h"

#include "firmware/gui/screen.h"
#include "firmware/logic/text_units.h"
#include "firmware/phone.h"

namespace phonesim {
namespace {

bool sameOrPrefix(std::u16string_view text, std::u16string_view pattern) {
  // The star counts only at the end: "Men*" matches "Menu", and a lone "*" matches every text.
  if (!pattern.empty() && pattern.back() == u'*') return text.starts_with(pattern.substr(0, pattern.size() - 1));
  return text == pattern;
}

}  // namespace

bool textMatches(fw::Phone& phone, std::u16string_view text, std::u16string_view pattern) {
  return sameOrPrefix(text, pattern) || sameOrPrefix(phone.screen().asShown(text), pattern);
}

std::string inQuotes(std::u16string_view units) {
  std::string out = "\"";
  for (char ch : fw::unitsToUtf8(units)) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out + "\"";
}

std::string quotedShown(fw::Phone& phone, std::u16string_view units) {
  return inQuotes(phone.screen().asShown(units));
}

}  // namespace phonesim
