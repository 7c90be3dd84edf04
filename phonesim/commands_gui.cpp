// Commands and expectations of list menus, pictures and idle events.
#include "phonesim/runner.h"

namespace phonesim {

void addGuiCommands(CommandList&) {}
void addGuiExpectations(ExpectList&) {}

}  // namespace phonesim
