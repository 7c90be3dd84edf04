// `phonesim info | keys | fonts | icons | services`: what the phone and an image hold.
#pragma once
#include <ostream>
#include <string>

namespace phonesim {

int printImageInfo(const std::string& path, std::ostream& out);
int printKeys(std::ostream& out);
int printFonts(std::ostream& out);
int printIcons(std::ostream& out);
int printServices(std::ostream& out);

}  // namespace phonesim
