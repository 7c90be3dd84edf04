// Named phone profiles: each a set of what the `phone` and `without` scenario lines set, for
// `phone profile=NAME`, `serve --profile NAME`, the page's picker and `phonesim profiles`.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "firmware/profile.h"

namespace phonesim {

struct PhoneProfile {
  std::string_view name;
  std::string_view about;
  fw::Profile phone;
};

std::span<const PhoneProfile> phoneProfiles();
const PhoneProfile* findPhoneProfile(std::string_view name);  // null for no such profile
std::string phoneProfileNames();                              // "a, b, c", for messages

// The `phone` and `without` lines that make the same phone as profile.
std::string phoneProfileLines(const fw::Profile& profile);
// `phonesim profiles`: each profile's name, what it is and its lines. 0.
int printPhoneProfiles(std::ostream& out);

}  // namespace phonesim
