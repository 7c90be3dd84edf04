// `phonesim keys`: the key table as scenarios name the keys.
#pragma once
#include <iosfwd>

namespace phonesim {

int printKeys(std::ostream& out);

}  // namespace phonesim
