/*
 * Writes and reads back a section that has no fields.
 */
#include "firmware/kernel/phone.h"

namespace fw {

void Phone::saveMachine(StateWriter& out) {
  out.begin("mach");
  out.end();
}

void Phone::loadMachine(StateReader& in) {
  in.begin("mach");
  in.end();
}

}  // namespace fw
