/*
 * Compares a text with a scenario's pattern, first as stored and then as the phone displays it,
 * and quotes texts for failure messages.
 */
#include "phonesim/run/check_text.h"

#include "core/phone_core.h"

namespace phonesim {
namespace {

bool sameOrPrefix(std::u16string_view text, std::u16string_view pattern) {
  // The emptiness test guards back(). A lone '*' leaves an empty prefix, which every text starts
  // with.
  if (!pattern.empty() && pattern.back() == u'*') return text.starts_with(pattern.substr(0, pattern.size() - 1));
  return text == pattern;
}

}  // namespace

bool textMatches(const core::PhoneCore& phone, std::u16string_view text, std::u16string_view pattern) {
  return sameOrPrefix(text, pattern) || sameOrPrefix(phone.asShown(text), pattern);
}

std::string inQuotes(std::u16string_view units) {
  std::string out = "\"";
  for (char ch : fw::unitsToUtf8(units)) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out + "\"";
}

std::string quotedShown(const core::PhoneCore& phone, std::u16string_view units) {
  return inQuotes(phone.asShown(units));
}

}  // namespace phonesim
