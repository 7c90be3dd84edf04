// The two CPU engines against each other: a random ARM or Thumb instruction sequence runs on
// both from the same registers and memory, and must leave the same registers, flags, memory and
// fault. Instructions are drawn from the classes the applets' code uses (data processing with
// every shift and condition, loads and stores of every size, LDM/STM, multiplies with the DSP
// and saturating ones, CLZ), with the operands the input gives, leaving out the encodings
// ARMv5TE calls unpredictable, where the engines may rightly differ, and branches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/cpu.h"
#include "emulator/guest_memory.h"

namespace {

constexpr uint32_t kCode = 0x12000000, kCodeSize = 0x1000;
constexpr uint32_t kData = 0x20100000, kDataSize = 0x1000;
constexpr unsigned kMaxInstructions = 64;

// Reads the input a few bits at a time; zeros once it runs out.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | (at < size ? data[at++] : 0);
    return value;
  }
  bool done() const { return at >= size; }
};

// Registers r4..r11 hold data, r0..r3 point into the data page, so loads and stores land there.
uint32_t dataReg(uint32_t bits) { return 4 + bits % 8; }
uint32_t baseReg(uint32_t bits) { return bits % 4; }

uint32_t armInstruction(uint32_t r) {
  uint32_t cond = (r >> 28) % 15 << 28;  // never NV
  uint32_t rd = dataReg(r >> 12) << 12, rn = dataReg(r >> 16) << 16, rm = dataReg(r), rs = dataReg(r >> 8) << 8;
  switch ((r >> 24) & 0xF) {
    case 0: case 1: case 2:  // data processing, immediate or register shifted by immediate or register
      return cond | (r & 0x03F00000 & ~0x01000000u) | rn | rd |
             ((r & 0x02000000) ? (r & 0xFFF) : (r & 0x10) ? (rs | (r & 0x60) | 0x10 | rm) : ((r & 0xFE0) | rm));
    case 3: {  // compare and test, which set flags only
      uint32_t op = 0x01100000 | ((r >> 21) & 3) << 21;
      return cond | op | rn | ((r & 0x02000000) ? 0x02000000 | (r & 0xFFF) : (r & 0xFE0) | rm);
    }
    case 4: {  // MUL/MLA/UMULL/UMLAL/SMULL/SMLAL, with distinct registers
      uint32_t a = dataReg(r >> 4), b = (a - 4 + 1) % 8 + 4, c = (a - 4 + 2) % 8 + 4, d = (a - 4 + 3) % 8 + 4;
      uint32_t op = ((r >> 20) & 7) % 6;
      uint32_t s = (r >> 23) & 1;
      if (op < 2) return cond | op << 21 | s << 20 | a << 16 | (op ? c : 0) << 12 | d << 8 | 0x90 | b;
      return cond | (op + 2) << 21 | s << 20 | a << 16 | c << 12 | d << 8 | 0x90 | b;
    }
    case 5: {  // SMLAxy, SMULWy, SMLAWy, SMLALxy, SMULxy, and QADD/QSUB/QDADD/QDSUB, CLZ
      uint32_t a = dataReg(r >> 4), b = (a - 4 + 1) % 8 + 4, c = (a - 4 + 2) % 8 + 4, d = (a - 4 + 3) % 8 + 4;
      uint32_t kind = (r >> 20) & 7;
      if (kind == 6) return cond | 0x016F0F10 | a << 12 | b;  // CLZ
      if (kind == 7) return cond | 0x01000050 | ((r >> 16) & 3) << 21 | c << 16 | a << 12 | b;  // Q*
      uint32_t op = kind & 3, xy = (r >> 5) & 3;
      bool product = op == 3 || (op == 1 && (xy & 1));  // SMULxy, SMULWy: no accumulator
      return cond | 0x01000080 | op << 21 | a << 16 | (product ? 0 : c) << 12 | d << 8 | xy << 5 | b;
    }
    case 6: case 7: {  // LDR/STR/LDRB/STRB, immediate offset, pre-indexed without writeback
      uint32_t load = (r >> 20) & 1, byte = (r >> 22) & 1, up = (r >> 23) & 1;
      return cond | 0x05000000 | up << 23 | byte << 22 | load << 20 | baseReg(r >> 16) << 16 | rd | (r & 0x3FF);
    }
    case 8: {  // LDRH/STRH/LDRSB/LDRSH, immediate offset
      uint32_t sh = 1 + (r >> 5) % 3, load = sh == 1 ? (r >> 20) & 1 : 1;
      return cond | 0x01400090 | ((r >> 23) & 1) << 23 | load << 20 | baseReg(r >> 16) << 16 | rd |
             ((r >> 8) & 0xF) << 8 | sh << 5 | (r & 0xF);
    }
    case 9: {  // LDM/STM of data registers, base in r0..r3, every addressing mode, no writeback
      uint32_t list = ((r & 0xFF) << 4) | 0x10;
      return cond | 0x08000000 | ((r >> 23) & 3) << 23 | ((r >> 20) & 1) << 20 | baseReg(r >> 16) << 16 | list;
    }
    case 10: return cond | 0x01A00000 | rd | (r & 0xFE0) | rm;  // MOV of a shifted register
    default:  // MOV/MVN of an immediate
      return cond | 0x03A00000 | ((r >> 22) & 1) << 22 | ((r >> 20) & 1) << 20 | rd | (r & 0xFFF);
  }
}

uint16_t thumbInstruction(uint32_t r) {
  uint32_t low = r & 0x3F;  // registers r0..r7 in the low six bits
  switch ((r >> 16) % 8) {
    case 0: return uint16_t(((r >> 8) & 0x1FC0) % 0x1800 | low);  // shifts by immediate, add/sub
    case 1: return uint16_t(0x2000 | ((r >> 8) & 0x1F00) % 0x2000 | (r & 0xFF));  // mov/cmp/add/sub imm
    case 2: {  // ALU operations (MUL with Rd and Rm the same is unpredictable)
      uint32_t op = (r >> 6) & 0xF;
      if (op == 13 && (low >> 3) == (low & 7)) op = 12;
      return uint16_t(0x4000 | op << 6 | low);
    }
    case 3: {  // loads and stores, register offset, base r0..r3
      uint32_t op = (r >> 9) & 7;
      return uint16_t(0x5000 | op << 9 | (4 + (r >> 3) % 4) << 6 | baseReg(r >> 12) << 3 | (4 + r % 4));
    }
    case 4: {  // word, byte and halfword loads and stores, immediate offset, base r0..r3
      uint32_t kind = (r >> 11) % 3;
      uint32_t op = kind == 0 ? 0x6000 : kind == 1 ? 0x7000 : 0x8000;
      return uint16_t(op | ((r >> 11) & 1) << 11 | ((r >> 6) & 0x1F) << 6 | baseReg(r >> 12) << 3 | (4 + r % 4));
    }
    case 5: {  // LDMIA/STMIA of r4..r7 with a base in r0..r3 (writeback, the base not listed)
      return uint16_t(0xC000 | ((r >> 11) & 1) << 11 | baseReg(r >> 8) << 8 | (r & 0xF0) | 0x10);
    }
    case 6: return uint16_t(0x4440 | ((r >> 8) & 0x2) << 8 | (r & 0x3F));  // ADD, MOV from r8..r15
    default: return uint16_t(0x1C00 | ((r >> 9) & 3) << 9 | low);  // add/sub of a small immediate
  }
}

struct Engine {
  emu::GuestMemory memory;
  emu::Cpu cpu;
  explicit Engine(emu::Engine engine) : memory(), cpu(mapped(memory), engine) {
    cpu.onSwi([](uint32_t) {});
    cpu.setWatchdogBudget(10'000);
  }
  static emu::GuestMemory& mapped(emu::GuestMemory& memory) {
    // Read-only code: a store that reaches it is the same fault on both engines. (The guest
    // rewriting the block it runs in is where they rightly differ, docs/architecture.md.)
    memory.map(kCode, kCodeSize, emu::kRead | emu::kExec, "code");
    memory.map(kData, kDataSize, emu::kRead | emu::kWrite, "data");
    return memory;
  }
};

[[noreturn]] void differ(const char* what, uint32_t jit, uint32_t reference) {
  std::fprintf(stderr, "the engines differ in %s: dynarmic %08X, unicorn %08X\n", what, jit, reference);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine jit(emu::Engine::Dynarmic), reference(emu::Engine::Unicorn);
  Input input{data, size};
  bool thumb = input.word() & 1;

  std::vector<uint8_t> code;
  for (unsigned i = 0; i < kMaxInstructions && !input.done(); ++i) {
    uint32_t r = input.word();
    if (thumb) {
      uint16_t half = thumbInstruction(r);
      code.push_back(uint8_t(half));
      code.push_back(uint8_t(half >> 8));
    } else {
      uint32_t word = armInstruction(r);
      for (int b = 0; b < 4; ++b) code.push_back(uint8_t(word >> (8 * b)));
    }
  }
  // bx lr, padded to a word
  if (thumb) code.insert(code.end(), {0x70, 0x47, 0x00, 0xBF});
  else code.insert(code.end(), {0x1E, 0xFF, 0x2F, 0xE1});

  std::vector<uint8_t> bytes(kDataSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + (i < size ? data[i] : 0));
  uint32_t regs[12];
  for (unsigned i = 0; i < 12; ++i) regs[i] = i < 4 ? kData + 0x400 + (input.word() & 0x3FC) : input.word();

  for (Engine* engine : {&jit, &reference}) {
    engine->memory.fill(kCode, 0, kCodeSize);
    engine->memory.write(kCode, code.data(), code.size());
    engine->memory.write(kData, bytes.data(), bytes.size());
    for (unsigned i = 4; i < 12; ++i) engine->cpu.setReg(i, regs[i]);
  }
  std::array<uint32_t, 4> args{regs[0], regs[1], regs[2], regs[3]};
  emu::CallResult a = jit.cpu.call(kCode | (thumb ? 1 : 0), args);
  emu::CallResult b = reference.cpu.call(kCode | (thumb ? 1 : 0), args);

  if (a.ok() != b.ok()) {
    const emu::Fault& fault = a.ok() ? *b.fault : *a.fault;
    std::fprintf(stderr, "%s faulted: %s at %08X (%08X)\n", a.ok() ? "unicorn" : "dynarmic", fault.reason.c_str(),
                 fault.pc, jit.memory.read32(fault.pc & ~3u));
    differ("whether it faulted", a.ok(), b.ok());
  }
  if (!a.ok()) {
    if (a.fault->reason != b.fault->reason) {
      std::fprintf(stderr, "faults: %s / %s\n", a.fault->reason.c_str(), b.fault->reason.c_str());
      differ("the fault", a.fault->pc, b.fault->pc);
    }
    // The registers an instruction loads before it faults are left as they fall (an ARM926
    // restores only the base), so only where and why are compared.
    if (a.fault->pc != b.fault->pc) differ("the fault's pc", a.fault->pc, b.fault->pc);
  } else {
    for (unsigned i = 0; i < 15; ++i)
      if (jit.cpu.reg(i) != reference.cpu.reg(i)) differ(("r" + std::to_string(i)).c_str(), jit.cpu.reg(i), reference.cpu.reg(i));
    constexpr uint32_t kFlags = 0xF8000020;  // N Z C V Q and T
    if ((jit.cpu.cpsr() & kFlags) != (reference.cpu.cpsr() & kFlags)) differ("the flags", jit.cpu.cpsr(), reference.cpu.cpsr());
  }
  for (uint32_t at = 0; at < kDataSize; at += 4)
    if (jit.memory.read32(kData + at) != reference.memory.read32(kData + at))
      differ("memory", kData + at, jit.memory.read32(kData + at) ^ reference.memory.read32(kData + at));
  return 0;
}
