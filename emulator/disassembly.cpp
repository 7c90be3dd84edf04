#include "disassembly.h"

#include <dynarmic/interface/A32/disassembler.h>

namespace emu {

std::string disassembleArm(uint32_t word) { return Dynarmic::A32::DisassembleArm(word); }
std::string disassembleThumb(uint16_t halfword) { return Dynarmic::A32::DisassembleThumb16(halfword); }

}  // namespace emu
