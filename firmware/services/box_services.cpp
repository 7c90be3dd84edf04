// Message boxes: shown over the screen, closed by their timeout.
#include "firmware/services/service_signatures.h"

namespace fw::services {

// (header, body, icon, 1, timeout ms, owner book or 0): an owner that is no book counts as none.
uint32_t ShowMessageBox(ServiceCall& c, arg::TextId header, arg::TextId body, int32_t icon, int32_t,
                        int32_t timeout, arg::Pointer owner) {
  uint32_t book = owner.address();
  if (book && !c.phone.books().find(book)) book = 0;
  return uint32_t(c.phone.boxes().show(header.id, body.id, uint32_t(icon), uint32_t(timeout), book, c.caller));
}

}  // namespace fw::services
