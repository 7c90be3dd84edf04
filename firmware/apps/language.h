// The phone's built-in text resources in its language (profile lang=en, de or ru): the weekday
// names, long (SUNDAY_TXT ...) and short (SUN_TXT ...). Russian texts are CP1251 byte units,
// the way the phone stores and shows its texts.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "firmware/resources/texts.h"

namespace fw::apps {

class Language {
 public:
  Language(TextStore& texts, std::string code);  // an unknown code gives English

  // The TextId of a resource, owned by the firmware and never freed; nullopt for unknown names.
  std::optional<uint32_t> textByName(std::u16string_view name);
  // The text of a resource as units.
  std::optional<std::u16string> text(std::string_view name) const;
  const std::string& code() const { return code_; }

  static std::span<const char* const> codes();  // the languages the phone has

  // The resources made so far (their texts are the text store's); the language is the profile's.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  TextStore& texts_;
  std::string code_;
  std::map<std::u16string, uint32_t, std::less<>> made_;
};

}  // namespace fw::apps
