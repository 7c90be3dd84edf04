#include "phonesim/gdb/firmware_image.h"

#include <elf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "emulator/memory_map.h"

namespace phonesim::gdb {
namespace {

namespace map = emu::map;

// The code section starts a word before the return trap: gdb names a caller's frame by the
// address just before its resume address, and the trap is where every callback returns to.
constexpr uint32_t kCodeBase = map::kReturnTrap - 4;
constexpr uint32_t kTrapSymbolSize = map::kReturnTrap + 4 - kCodeBase;
constexpr uint32_t kStubsEnd = map::kStubBase + 8 * map::kStubCount;
constexpr uint32_t kArmEabi5SoftFloat = 0x05000200;  // as the applets' images are built
constexpr char kLr = 14, kSp = 13;
// The call frame instructions used here (DWARF's numbers).
constexpr char kCfaNop = 0x00, kCfaUndefined = 0x07, kCfaSameValue = 0x08, kCfaDefCfa = 0x0C;

template <typename T>
void put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void align(std::string& out, size_t to) { out.resize((out.size() + to - 1) / to * to, '\0'); }

// Call frame information: every frame's CFA is its sp; at the return trap the return address is
// undefined (the outermost guest frame: the firmware called it), in a stub it is still in lr.
std::string callFrames() {
  std::string frames;
  auto entry = [&](const std::string& body) {
    std::string padded = body;
    padded.resize((padded.size() + 4 + 3) / 4 * 4 - 4, kCfaNop);
    put(frames, uint32_t(padded.size()));
    frames += padded;
  };
  std::string cie;
  put(cie, uint32_t(0xFFFFFFFF));  // a CIE
  cie += char(1);                  // version
  cie += '\0';                     // no augmentation
  cie += char(2);                  // code alignment: halfwords
  cie += char(0x7C);               // data alignment: -4
  cie += kLr;                      // the return address column
  cie += std::string{kCfaDefCfa, kSp, 0};
  entry(cie);
  auto fde = [&](uint32_t begin, uint32_t size, std::string rules) {
    std::string body;
    put(body, uint32_t(0));  // its CIE, at the section's start
    put(body, begin);
    put(body, size);
    entry(body + rules);
  };
  fde(kCodeBase, kTrapSymbolSize, std::string{kCfaUndefined, kLr});
  fde(map::kStubBase, kStubsEnd - map::kStubBase, std::string{kCfaSameValue, kLr});
  return frames;
}

struct Symbols {
  std::string table, names{'\0'};
  uint32_t locals = 1;
  Symbols() { put(table, Elf32_Sym{}); }
  void add(const std::string& name, uint32_t value, uint32_t size, int type, int bind) {
    Elf32_Sym symbol{};
    symbol.st_name = uint32_t(names.size());
    symbol.st_value = value;
    symbol.st_size = size;
    symbol.st_info = uint8_t(ELF32_ST_INFO(bind, type));
    symbol.st_shndx = 1;  // the code
    put(table, symbol);
    names += name + '\0';
    if (bind == STB_LOCAL) ++locals;
  }
};

}  // namespace

std::string firmwareImage(const std::string& rom) {
  std::string code(4, '\0');
  code += rom.substr(0, kStubsEnd - map::kRomBase);
  code.resize(kStubsEnd - kCodeBase, '\0');

  Symbols symbols;
  symbols.add("$a", kCodeBase, 0, STT_NOTYPE, STB_LOCAL);  // ARM code from here on
  symbols.add("firmware_return_trap", kCodeBase, kTrapSymbolSize, STT_FUNC, STB_GLOBAL);
  symbols.add("firmware_entry", kFirmwareEntry, 4, STT_FUNC, STB_GLOBAL);
  for (const core::ServiceStub& stub : core::serviceStubs()) symbols.add(stub.name, stub.address, 8, STT_FUNC, STB_GLOBAL);
  std::string frames = callFrames();
  const std::string sectionNames = std::string("\0.text\0.debug_frame\0.symtab\0.strtab\0.shstrtab\0", 46);

  std::string out(sizeof(Elf32_Ehdr) + sizeof(Elf32_Phdr), '\0');
  struct Placed {
    uint32_t name, type, flags, address, offset, size, link, info, align, entrySize;
  };
  std::vector<Placed> sections{{}};
  auto place = [&](uint32_t name, uint32_t type, uint32_t flags, uint32_t address, const std::string& bytes,
                   uint32_t link = 0, uint32_t info = 0, uint32_t entrySize = 0) {
    align(out, 4);
    sections.push_back({name, type, flags, address, uint32_t(out.size()), uint32_t(bytes.size()), link, info, 4, entrySize});
    out += bytes;
  };
  place(1, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, kCodeBase, code);
  place(7, SHT_PROGBITS, 0, 0, frames);
  place(20, SHT_SYMTAB, 0, 0, symbols.table, 4, symbols.locals, sizeof(Elf32_Sym));
  place(28, SHT_STRTAB, 0, 0, symbols.names);
  place(36, SHT_STRTAB, 0, 0, sectionNames);
  align(out, 4);
  const uint32_t sectionTable = uint32_t(out.size());
  for (const Placed& s : sections) {
    Elf32_Shdr header{s.name, s.type, s.flags, s.address, s.offset, s.size, s.link, s.info, s.align, s.entrySize};
    put(out, header);
  }

  Elf32_Ehdr elf{};
  std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
  elf.e_ident[EI_CLASS] = ELFCLASS32;
  elf.e_ident[EI_DATA] = ELFDATA2LSB;
  elf.e_ident[EI_VERSION] = EV_CURRENT;
  elf.e_type = ET_EXEC;
  elf.e_machine = EM_ARM;
  elf.e_version = EV_CURRENT;
  elf.e_entry = kFirmwareEntry;
  elf.e_phoff = sizeof(Elf32_Ehdr);
  elf.e_shoff = sectionTable;
  elf.e_flags = kArmEabi5SoftFloat;
  elf.e_ehsize = sizeof(Elf32_Ehdr);
  elf.e_phentsize = sizeof(Elf32_Phdr);
  elf.e_phnum = 1;
  elf.e_shentsize = sizeof(Elf32_Shdr);
  elf.e_shnum = uint16_t(sections.size());
  elf.e_shstrndx = uint16_t(sections.size() - 1);
  std::memcpy(out.data(), &elf, sizeof elf);
  Elf32_Phdr load{PT_LOAD, sections[1].offset, kCodeBase, kCodeBase, uint32_t(code.size()), uint32_t(code.size()),
                  PF_R | PF_X, 4};
  std::memcpy(out.data() + sizeof elf, &load, sizeof load);
  return out;
}

FirmwareFile::FirmwareFile(core::PhoneCore& phone) {
  std::string rom(kStubsEnd - map::kRomBase, '\0');
  phone.readMemory(map::kRomBase, {reinterpret_cast<uint8_t*>(rom.data()), rom.size()});
  std::string image = firmwareImage(rom);
  // A name of its own, made by the system: nothing else in the shared folder is written over.
  std::string name = (std::filesystem::temp_directory_path() / "phonesim-firmware-XXXXXX.elf").string();
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) throw std::runtime_error("cannot write the firmware's image for the debugger in " + name);
  path_ = name;
  bool written = ::write(fd, image.data(), image.size()) == ssize_t(image.size());
  ::close(fd);
  if (!written) {
    std::filesystem::remove(path_);
    throw std::runtime_error("cannot write the firmware's image for the debugger in " + name);
  }
}

FirmwareFile::~FirmwareFile() {
  std::error_code error;
  std::filesystem::remove(path_, error);
}

}  // namespace phonesim::gdb
