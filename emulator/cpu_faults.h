// How the CPU names a guest fault: bad memory accesses, CPU exceptions and engine errors.
#pragma once
#include <cstdint>
#include <string>

#include <unicorn/unicorn.h>

#include "guest_memory.h"

namespace emu {
enum class FaultKind;
}

namespace emu::faults {

enum class Access { Read, Write, Fetch };

// A read, write or fetch of memory that is not mapped (or is, without the right to it). A data
// access into the stack guard page, or made while the stack pointer is below the stack, is named
// a stack overflow.
std::string badAccess(Access access, bool mapped, uint32_t address, uint32_t sp);
FaultKind badAccessKind(Access access, uint32_t address, uint32_t sp);

// Whether the word at pc is the poison that fills freed code and the ROM.
bool isPoison(const GuestMemory& memory, uint32_t pc);

// The same for a read, write or fetch the reference engine refused. A data access into the stack guard page, or made
// while the stack pointer is below the stack, is named a stack overflow.
std::string badAccess(uc_mem_type type, uint32_t address, uint32_t sp);
FaultKind badAccessKind(uc_mem_type type, uint32_t address, uint32_t sp);

// A CPU exception other than a SWI (interrupt number from the engine).
std::string exception(uint32_t number);
FaultKind exceptionKind(uint32_t number);

// An error that ended emulation without a hook naming it; `pc` is where the CPU stopped.
std::string engineError(uc_err error, uint32_t pc, const GuestMemory& memory);
FaultKind engineErrorKind(uc_err error, uint32_t pc, const GuestMemory& memory);

}  // namespace emu::faults
