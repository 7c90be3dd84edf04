// A file's version for the page's editor: a digest of its bytes, so a save can say which
// content it was made from and a save over a file changed since is refused.
#pragma once
#include <string>
#include <string_view>

namespace phonesim::serve {

// The same bytes give the same version for as long as the server runs (and across runs of one
// build); different bytes a different one but for a 64-bit collision.
std::string contentVersion(std::string_view bytes);

}  // namespace phonesim::serve
