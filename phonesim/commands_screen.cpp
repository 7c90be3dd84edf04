// Commands and expectations of the display and the phone's state.
#include "phonesim/runner.h"

namespace phonesim {

void addScreenCommands(CommandList&) {}
void addScreenExpectations(ExpectList&) {}

}  // namespace phonesim
