// One guest instruction as text, for crash reports.
#pragma once
#include <cstdint>
#include <string>

#include "guest_memory.h"

namespace emu {

// The instruction at pc in the CPU state given: the state, its encoding and its assembler, as
// "Thumb 6818 ldr r0, [r3]" or "ARM E7FFDEFE trap" (a Thumb BL pair with both halfwords).
// An encoding that is no instruction has no assembler; "" when nothing is mapped at pc.
std::string describeInstruction(const GuestMemory& memory, uint32_t pc, bool thumb);

}  // namespace emu
