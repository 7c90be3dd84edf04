// One guest instruction as text, for crash reports: the JIT's own disassembler, so the report
// names instructions as the engine decoded them.
#pragma once
#include <cstdint>
#include <string>

namespace emu {

// The ARM instruction word, or the Thumb halfword, in assembler syntax ("ldr r0, [r3]").
std::string disassembleArm(uint32_t word);
std::string disassembleThumb(uint16_t halfword);

}  // namespace emu
