/*
 * Saves and loads the firmware's state, which is the scheduler's, as one section.
 */
#include "firmware/kernel/phone.h"

namespace fw {

void Phone::saveFirmware(StateWriter& out) {
  out.begin("firm");
  scheduler_.save(out);
  out.end();
}

void Phone::loadFirmware(StateReader& in) {
  in.begin("firm");
  scheduler_.load(in);
  in.end();
}

}  // namespace fw
