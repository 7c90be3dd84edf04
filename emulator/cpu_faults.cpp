/*
 * Turns a failure the engine reports into a message and a FaultKind, each from its own function.
 * Callers ask for both with the same arguments, so a case changed in one function usually needs
 * the same change in its partner. The overloads taking Unicorn's access type translate it and
 * defer to the engine-neutral ones. No state is kept, and guest memory is read only to look for
 * the poison word.
 */
#include "cpu_faults.h"

#include "cpu.h"
#include "memory_map.h"

namespace emu::faults {

namespace {

// Frames are small, so a stack pointer this far below the stack still means the stack ran out.
constexpr uint32_t kOverflowZone = 0x10000;

// Half-open range: kStackBase itself is still stack, kStackBase - 1 is below it.
bool belowStack(uint32_t address) {
  return address < map::kStackBase && address >= map::kStackBase - kOverflowZone;
}

Access accessOf(uc_mem_type type) {
  switch (type) {
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT: return Access::Write;
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT: return Access::Fetch;
    default: return Access::Read;
  }
}

}  // namespace

// Rounding down lets a Thumb pc halfway into a word match: 0x1002 tests the word at 0x1000. The
// contains() test comes first so that an unmapped pc is never read.
bool isPoison(const GuestMemory& memory, uint32_t pc) {
  uint32_t word = pc & ~3u;
  return memory.contains(word, 4) && memory.read32(word) == map::kPoisonWord;
}

std::string badAccess(Access access, bool mapped, uint32_t address, uint32_t sp) {
  // Fetches are left out, so a wild jump keeps its own name even when sp has run off the stack.
  if (access != Access::Fetch && (belowStack(address) || belowStack(sp))) return "stack overflow";
  switch (access) {
    case Access::Read: return mapped ? "read of read-protected memory" : "read of unmapped memory";
    case Access::Write: return mapped ? "write to read-only memory" : "write to unmapped memory";
    case Access::Fetch: return mapped ? "jump to non-executable memory" : "jump to unmapped memory";
  }
  return "bad memory access";
}

FaultKind badAccessKind(Access access, uint32_t address, uint32_t sp) {
  if (access == Access::Fetch) return FaultKind::Jump;
  if (belowStack(address) || belowStack(sp)) return FaultKind::StackOverflow;
  return access == Access::Write ? FaultKind::Write : FaultKind::Read;
}

std::string badAccess(uc_mem_type type, uint32_t address, uint32_t sp) {
  // A PROT type means the page exists but lacks the right; the UNMAPPED types leave this false.
  bool mapped = type == UC_MEM_READ_PROT || type == UC_MEM_WRITE_PROT || type == UC_MEM_FETCH_PROT;
  return badAccess(accessOf(type), mapped, address, sp);
}

FaultKind badAccessKind(uc_mem_type type, uint32_t address, uint32_t sp) {
  return badAccessKind(accessOf(type), address, sp);
}

FaultKind exceptionKind(uint32_t number) {
  // A data abort counts as a read, since the number alone does not tell loads from stores.
  return number == 3 ? FaultKind::Jump : number == 4 ? FaultKind::Read : FaultKind::Undefined;
}

FaultKind engineErrorKind(uc_err error, uint32_t pc, const GuestMemory& memory) {
  switch (error) {
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_READ_UNALIGNED: return FaultKind::Read;
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_WRITE_UNALIGNED: return FaultKind::Write;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNALIGNED: return FaultKind::Jump;
    // Executing poison means control went astray, so it is a Jump rather than an Undefined
    // instruction.
    default: return isPoison(memory, pc) ? FaultKind::Jump : FaultKind::Undefined;
  }
}

std::string exception(uint32_t number) {
  switch (number) {
    case 1: return "undefined instruction";
    case 3: return "prefetch abort";
    case 4: return "data abort";
    case 7: return "breakpoint instruction";
    default: return "CPU exception " + std::to_string(number);
  }
}

std::string engineError(uc_err error, uint32_t pc, const GuestMemory& memory) {
  if (error == UC_ERR_INSN_INVALID)
    return isPoison(memory, pc) ? "jump into poisoned memory (freed or unloaded code)"
                                : "undefined instruction";
  return uc_strerror(error);
}

}  // namespace emu::faults
