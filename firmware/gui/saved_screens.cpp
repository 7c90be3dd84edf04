/*
 * Writes and reads a scrn section with nothing in it.
 */
#include "firmware/kernel/phone.h"

namespace fw {

void Phone::saveScreens(StateWriter& out) {
  out.begin("scrn");
  out.end();
}

void Phone::loadScreens(StateReader& in) {
  in.begin("scrn");
  in.end();
}

}  // namespace fw
