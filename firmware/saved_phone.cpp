// The saved phone: its parts in a fixed order, each in a section of its own.
#include "firmware/phone.h"

#include "firmware/gui/gui.h"

namespace fw {

void Phone::save(StateWriter& out) {
  if (inInput_ || !running_.empty()) throw StateError("the phone can be saved only between inputs");
  out.begin("phon");
  saveMachine(out);
  saveFirmware(out);
  saveScreens(out);
  out.end();
}

void Phone::load(StateReader& in) {
  if (inInput_ || !running_.empty()) throw StateError("the phone can be restored only between inputs");
  in.begin("phon");
  // The GUIs go first: their destructors let go of records in the state being replaced.
  guis_->clear();
  loadMachine(in);
  loadFirmware(in);
  loadScreens(in);
  in.end();
}

}  // namespace fw
