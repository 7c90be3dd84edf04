#include "disassembly.h"

#include <capstone/capstone.h>

#include <array>
#include <cstdio>

namespace emu {
namespace {

// Capstone's text of one instruction of size bytes at address ("" when it decodes none).
std::string assembler(const std::array<uint8_t, 4>& bytes, size_t size, uint32_t address, bool thumb) {
  csh handle;
  if (cs_open(CS_ARCH_ARM, thumb ? CS_MODE_THUMB : CS_MODE_ARM, &handle) != CS_ERR_OK) return "";
  cs_insn* insn = nullptr;
  std::string text;
  if (cs_disasm(handle, bytes.data(), size, address, 1, &insn) == 1) {
    text = insn->mnemonic;
    if (insn->op_str[0]) text += std::string(" ") + insn->op_str;
  }
  if (insn) cs_free(insn, 1);
  cs_close(&handle);
  return text;
}

}  // namespace

std::string describeInstruction(const GuestMemory& memory, uint32_t pc, bool thumb) {
  char encoding[24];
  std::array<uint8_t, 4> bytes{};
  size_t size;
  uint32_t at = pc & (thumb ? ~1u : ~3u);
  if (thumb) {
    if (!memory.contains(at, 2)) return "";
    uint16_t first = memory.read16(at), second = 0;
    // The ARM926's only 32-bit Thumb instructions: BL and BLX, a prefix and a suffix.
    bool pair = (first & 0xF800) == 0xF000 && memory.contains(at + 2, 2);
    if (pair) second = memory.read16(at + 2);
    pair = pair && ((second & 0xF800) == 0xF800 || (second & 0xF800) == 0xE800);
    if (pair) std::snprintf(encoding, sizeof encoding, "Thumb %04X %04X", first, second);
    else std::snprintf(encoding, sizeof encoding, "Thumb %04X", first);
    bytes = {uint8_t(first), uint8_t(first >> 8), uint8_t(second), uint8_t(second >> 8)};
    size = pair ? 4 : 2;
  } else {
    if (!memory.contains(at, 4)) return "";
    uint32_t word = memory.read32(at);
    std::snprintf(encoding, sizeof encoding, "ARM %08X", word);
    bytes = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    size = 4;
  }
  std::string text = assembler(bytes, size, at, thumb);
  return text.empty() ? encoding : std::string(encoding) + " " + text;
}

}  // namespace emu
