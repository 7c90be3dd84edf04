/*
 * Turns what the Unicorn engine reports about a stopped guest into a reason text and a FaultKind.
 * A refused memory access, a CPU exception and an engine error code each have a pair of functions,
 * one for the text and one for the kind. The two halves of a pair decide separately, so a case
 * added to one needs its match in the other. Nothing is kept between calls; guest memory is read
 * only to see whether the pc rests on poison.
 */
#include "cpu_faults.h"

#include "cpu.h"
#include "memory_map.h"

namespace emu::faults {

namespace {

// Frames are small, so a stack pointer this far below the stack still means the stack ran out.
constexpr uint32_t kOverflowZone = 0x10000;

// The base itself is outside the zone, since a stack pointer there means a full stack, not an
// overrun one. Distances of 1 to 0x10000 bytes below it count.
bool belowStack(uint32_t address) {
  return address < map::kStackBase && address >= map::kStackBase - kOverflowZone;
}

// Rounds down to a word because a Thumb pc can sit on the upper halfword: 0x1002 tests the word at
// 0x1000. contains() must come first, as read32() throws on an unmapped address.
bool isPoison(const GuestMemory& memory, uint32_t pc) {
  uint32_t word = pc & ~3u;
  return memory.contains(word, 4) && memory.read32(word) == map::kPoisonWord;
}

}  // namespace

std::string badAccess(uc_mem_type type, uint32_t address, uint32_t sp) {
  bool data = type != UC_MEM_FETCH_UNMAPPED && type != UC_MEM_FETCH_PROT;
  // Must precede the switch, which would name the same access a plain unmapped read or write.
  // Fetches are left out so that a wild jump into the zone is still reported as a jump.
  if (data && (belowStack(address) || belowStack(sp))) return "stack overflow";
  switch (type) {
    case UC_MEM_READ_UNMAPPED: return "read of unmapped memory";
    case UC_MEM_WRITE_UNMAPPED: return "write to unmapped memory";
    case UC_MEM_FETCH_UNMAPPED: return "jump to unmapped memory";
    case UC_MEM_READ_PROT: return "read of read-protected memory";
    case UC_MEM_WRITE_PROT: return "write to read-only memory";
    case UC_MEM_FETCH_PROT: return "jump to non-executable memory";
    default: return "bad memory access (kind " + std::to_string(int(type)) + ")";
  }
}

FaultKind badAccessKind(uc_mem_type type, uint32_t address, uint32_t sp) {
  switch (type) {
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT: return FaultKind::Jump;
    default: break;
  }
  if (belowStack(address) || belowStack(sp)) return FaultKind::StackOverflow;
  // Types that are neither fetch nor write, unknown ones included, end up as Read.
  bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  return write ? FaultKind::Write : FaultKind::Read;
}

// Exception 4, the data abort, does not tell loads from stores here, so it is filed under Read.
FaultKind exceptionKind(uint32_t number) {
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
    // Poison under the pc means the real mistake was the jump that led there, so it outranks
    // Undefined.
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
