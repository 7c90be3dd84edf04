// Message boxes: shown over the screen, closed by their timeout.
#include "firmware/service_call.h"

namespace fw {

void registerBoxServices(Phone& phone) {
  phone.registry().bind("ShowMessageBox", [](ServiceCall& c) -> uint32_t {
    uint32_t owner = c.arg(5);
    if (owner && !c.phone.books().find(owner)) owner = 0;
    return uint32_t(c.phone.boxes().show(c.arg(0), c.arg(1), c.arg(2), c.arg(4), owner, c.caller));
  });
}

}  // namespace fw
