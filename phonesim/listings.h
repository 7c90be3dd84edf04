// `phonesim info | keys | fonts | icons | services`: what the phone and an image hold.
#pragma once
#include <ostream>
#include <string>

namespace phonesim {

int printImageInfo(const std::string& path, std::ostream& out);
int printKeys(std::ostream& out);
int printFonts(std::ostream& out);
int printIcons(std::ostream& out);
// The service list; as a Markdown table for the firmware reference when markdown is set.
int printServices(std::ostream& out, bool markdown);

}  // namespace phonesim
