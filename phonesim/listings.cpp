// `phonesim keys`: the key constants with the names scenarios give them.
#include "phonesim/listings.h"
#include "phonesim/exit_status.h"

#include <cstdio>
#include <ostream>

#include "core/phone_core.h"
#include "phonesim/scenario/scenario.h"

namespace phonesim {

// Keeps the constants whose names start with KEY_ and cuts those four characters off for the
// scenario name. The widths 17 and 4 in the row format keep the columns under the header, whose
// code column starts after 18 characters.
int printKeys(std::ostream& out) {
  out << "key               code  scenario names\n";
  for (auto& c : fw::namedConstants()) {
    std::string name = c.name;
    if (!name.starts_with("KEY_")) continue;
    char line[96];
    std::snprintf(line, sizeof line, "%-17s %4u  %s", name.c_str(), c.value, name.substr(4).c_str());
    out << line;
    if (auto alias = keyAlias(name)) out << ", " << *alias;
    out << "\n";
  }
  out << "on/off key: `power short`, `power long`, `hold POWER 1s` (not a keypad key)\n";
  return kExitHeld;
}

}  // namespace phonesim
