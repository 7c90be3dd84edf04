/*
 * Checks that an ELF applet image is read, inspected and loaded into guest memory, or refused with
 * a clear reason. readFile fetches the bytes, inspect validates them and gathers tables, symbols
 * and services without a guest, and load places the image in a heap block, relocates it and fills
 * its tables through the caller's hooks. Bad images are made by damaging a copy of a real one,
 * partly in chosen fields and partly at random. LoadError is the one way in which these steps may
 * refuse an image.
 */
#include "emulator/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "probe_fixture.h"

namespace emu::test {
namespace {

constexpr uint32_t kStrCompare = 0x159;

// A copy of a real image with helpers to damage it in place.
struct Patched {
  // A copy of its own, so damage done for one case cannot reach the next.
  std::vector<uint8_t> bytes = imageFile(ORVANE_IMAGE);

  // Values are little-endian. The top byte is widened to unsigned before the shift, since a byte
  // of 0x80 or more moved up by 24 bits would not fit into an int. There is no bounds check, so
  // the offset must leave four bytes in the file.
  uint32_t get32(size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  }
  uint16_t get16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
  void put32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  }
  void put16(size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
  }
  // File offset of the header of the section with this name.
  size_t section(const std::string& name) const {
    // These are fields of the 32-bit ELF header: the section table's offset at 32, its entry size
    // at 46 and its entry count at 48. The index at 50 picks the section holding the names, whose
    // file offset is the word at 16 of its header.
    size_t table = get32(32), entry = get16(46), count = get16(48);
    size_t names = get32(table + entry * get16(50) + 16);
    for (size_t i = 0; i < count; ++i) {
      size_t header = table + entry * i;
      // The first word of a section header is the offset of its name within the name table.
      if (name == reinterpret_cast<const char*>(&bytes[names + get32(header)])) return header;
    }
    // Not a LoadError, so a misspelled section name fails the test instead of passing for a
    // refusal.
    throw std::invalid_argument("no section " + name);
  }
  // Gives the file offset of the contents, while section() gives that of the header. The cases use
  // header + 4 for the section's type and header + 20 for its size.
  size_t sectionData(const std::string& name) const { return get32(section(name) + 16); }
  // In a program header the word at 16 is the size in the file and the word at 20 the size in
  // memory.
  size_t loadHeader() const { return get32(28); }  // the image's only PT_LOAD comes first
};

// A case damages the image in one respect, and reason is the complete message expected, not just
// its beginning.
struct Refusal {
  const char* name;
  std::function<void(Patched&)> damage;
  std::string reason;
};
// Test names show the case, not its bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }


class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, BadImageIsRefusedWithOneLineSayingWhy) {
  Patched file;
  GetParam().damage(file);
  try {
    inspect(file.bytes);
    FAIL() << "image accepted";
  } catch (const LoadError& error) {
    // Another exception type would escape this handler and fail the test, so damage must be
    // noticed by a check and not by a failed access.
    EXPECT_EQ(error.what(), GetParam().reason);
  }
}

// Offsets below 52 are fields of the ELF header, for example 16 for the file type, 18 for the
// machine and 24 for the entry point. Relocation entries take 8 bytes with the type in the low
// byte of the second word, so 2 * 8 + 4 hits the type of relocation 2, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Orvane, RefusalTest,
    ::testing::Values(
        Refusal{"NotElf", [](Patched& f) { f.bytes[1] = 'X'; }, "not an ELF file"},
        Refusal{"TruncatedHeader", [](Patched& f) { f.bytes.resize(40); },
                "truncated file: ELF header runs past the end"},
        Refusal{"TruncatedSections", [](Patched& f) { f.bytes.resize(f.get32(32) + 10); },
                "truncated file: section headers run past the end"},
        Refusal{"TruncatedSymbols",
                [](Patched& f) { f.put32(f.section(".symtab") + 20, 0x100000); },
                "truncated file: section .symtab runs past the end"},
        Refusal{"TruncatedImage",
                [](Patched& f) {
                  // Both sizes grow together, so the segment does not claim more bytes in the file
                  // than in memory, and only the end of the file is in the way.
                  f.put32(f.loadHeader() + 16, 0x100000);
                  f.put32(f.loadHeader() + 20, 0x100000);
                },
                "truncated file: the image runs past the end"},
        Refusal{"WrongMachine", [](Patched& f) { f.put16(18, 62); }, "wrong machine: 62 (need ARM, 40)"},
        Refusal{"BigEndian", [](Patched& f) { f.bytes[5] = 2; }, "not a little-endian ELF file"},
        Refusal{"Executable", [](Patched& f) { f.put16(16, 2); }, "not a shared object (ELF type 2)"},
        Refusal{"UnknownRelocation",
                [](Patched& f) { f.bytes[f.sectionData(".rel.dyn") + 2 * 8 + 4] = 2; },
                "relocation 2 has unknown type 2 (only R_ARM_RELATIVE)"},
        Refusal{"RelocationOutside",
                [](Patched& f) { f.put32(f.sectionData(".rel.dyn"), 0x100000); },
                "relocation 0 points outside the image (0x100000)"},
        Refusal{"RelaSection", [](Patched& f) { f.put32(f.section(".rel.dyn") + 4, 4); },
                "section .rel.dyn has RELA relocations (only REL)"},
        Refusal{"MissingTable",
                [](Patched& f) {
                  size_t names = f.sectionData(".strtab");
                  auto at = std::search(f.bytes.begin() + names, f.bytes.end(), "DYN_PAGE_DESC",
                                        "DYN_PAGE_DESC" + 13);
                  // Changes the last of the 13 letters, so the symbol is still there but under a
                  // name the loader does not look for.
                  at[12] = 'X';
                },
                "missing table DYN_PAGE_DESC"},
        Refusal{"TablesNotLast",
                [](Patched& f) { f.put32(f.loadHeader() + 20, f.get32(f.loadHeader() + 20) + 8); },
                "tables are not last"},
        Refusal{"WrongSlotCount",
                [](Patched& f) {
                  // The descriptor's first word is the slot count; raising it from 2 to 3 makes it
                  // disagree with the table it describes.
                  size_t desc = f.sectionData(".dyn_const_desc");
                  f.put32(desc, f.get32(desc) + 1);
                },
                "DYN_CONST_DESC counts 3 slots, DYN_CONST holds 2"},
        Refusal{"StaticConstructors", [](Patched& f) { f.put32(f.section(".data") + 4, 14); },
                "has .init_array (static constructors)"},
        Refusal{"EntryOutside", [](Patched& f) { f.put32(24, 0x10000); },
                "entry point 0x10000 lies outside the image"},
        Refusal{"HugeSymbolName",  // the string table moved behind 5000 letters without an end
                [](Patched& f) {
                  // The old position and size are read before the header is changed, because the
                  // original table is copied from there.
                  size_t table = f.section(".strtab"), offset = f.get32(table + 16), size = f.get32(table + 20);
                  // Name offsets in the symbols stay as they were and now point into the letters.
                  // A name at offset 100 reads 4900 of them before it meets the zero byte that
                  // starts the original table, so it is too long yet lies wholly inside the file.
                  std::vector<uint8_t> moved(5000, 'a');
                  moved.insert(moved.end(), f.bytes.begin() + offset, f.bytes.begin() + offset + size);
                  // The moved table will start at the present end of the file, so this must be set
                  // before the bytes are appended.
                  f.put32(table + 16, uint32_t(f.bytes.size()));
                  f.put32(table + 20, uint32_t(moved.size()));
                  f.bytes.insert(f.bytes.end(), moved.begin(), moved.end());
                },
                "a name in .symtab is longer than 4096 bytes"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Only a regular file no larger than the phone's heap is read; nothing else blocks or grows.
TEST(LoaderFiles, OnlyRegularFilesOfAHeapsSizeAreRead) {
  namespace fs = std::filesystem;
  // The random part keeps test runs that share the temporary directory apart.
  fs::path dir = fs::temp_directory_path() / ("loader-files-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // Opening a FIFO for reading normally waits for a writer, so readFile has to refuse it without
  // such a wait, or this test would hang.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "big").close();
  // One byte over the limit, set by size alone without writing any contents.
  fs::resize_file(dir / "big", kMaxImageFileBytes + 1);
  struct Case { fs::path path; const char* reason; };
  for (const Case& c : {Case{dir, "not a regular file"}, Case{"/dev/zero", "not a regular file"},
                        Case{dir / "fifo", "not a regular file"}, Case{dir / "big", "larger than the phone's heap"},
                        Case{dir / "missing", "No such file"}}) {
    try {
      readFile(c.path.string());
      ADD_FAILURE() << c.path << " was read";
    } catch (const LoadError& error) {
      // A search within the message, which may say more than the reason.
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(readFile(ORVANE_IMAGE), imageFile(ORVANE_IMAGE));
  fs::remove_all(dir);
}

// Whatever the bytes, inspection either accepts the file or refuses it: it never reads past the
// end or fails in any other way.
TEST(LoaderRobustness, DamagedFilesAreAcceptedOrRefusedNothingElse) {
  const std::vector<uint8_t>& original = imageFile(ORVANE_IMAGE);
  // Swallows LoadError alone: another exception escapes and fails the test, and a crash ends it.
  auto survives = [](const std::vector<uint8_t>& bytes) {
    try {
      inspect(bytes);
    } catch (const LoadError&) {
    }
  };
  // Cuts the file at every seventh length, starting with an empty one.
  for (size_t length = 0; length < original.size(); length += 7)
    survives(std::vector<uint8_t>(original.begin(), original.begin() + length));

  // Damage lands in the headers, in the section header table, or anywhere, in turn.
  size_t sections = Patched{}.get32(32);
  // The fixed seed gives the same damage in each run, so a failing round can be repeated.
  std::mt19937 random(2024);
  for (int round = 0; round < 6000; ++round) {
    std::vector<uint8_t> bytes = original;
    // One to four bytes are hit per round. The count follows round % 4 and the place round % 3, so
    // twelve rounds in a row go through each pairing of the two once.
    for (int hits = 1 + round % 4; hits > 0; --hits) {
      size_t at = round % 3 == 0   ? random() % 116
                  : round % 3 == 1 ? sections + random() % (bytes.size() - sections)
                                   : random() % bytes.size();
      bytes[at] = uint8_t(random());
    }
    survives(bytes);
  }
}

TEST(Loader, InspectsARealImage) {
  ImageInfo info = inspect(imageFile(ORVANE_IMAGE));
  EXPECT_EQ(info.dynPageDesc + 4, info.size);
  // Sorted in a copy, so the test does not depend on the order of the slots in the image.
  std::vector<uint32_t> constants = info.constants;
  std::sort(constants.begin(), constants.end());
  EXPECT_EQ(constants, (std::vector<uint32_t>{0x4031, 0x4032}));  // the on/off key's events
  EXPECT_GT(info.relocations, 0u);

  auto symbol = [&](const std::string& name) {
    // A missing name is recorded as a failure and yields an empty symbol, so the checks that
    // follow never dereference end().
    auto found = std::find_if(info.symbols.begin(), info.symbols.end(),
                              [&](const ImageSymbol& s) { return s.name == name; });
    EXPECT_NE(found, info.symbols.end()) << name;
    return found == info.symbols.end() ? ImageSymbol{} : *found;
  };
  ImageSymbol main = symbol("main"), author = symbol("ShowAuthorInfo");
  EXPECT_TRUE(main.function && main.thumb);
  EXPECT_EQ(main.offset % 2, 0u);
  // Symbol offsets are even and keep the mode in the thumb flag, while entry points and handlers
  // carry it in bit 0.
  EXPECT_EQ(info.entry, main.offset | 1);
  EXPECT_FALSE(symbol("MemAlloc").thumb);  // ARM stub

  ASSERT_EQ(info.pageEvents.size(), 2u);
  EXPECT_EQ(info.pageEvents[0].index, 0x3E6u);  // AUTHOR_INFO_EVENT
  EXPECT_EQ(info.pageEvents[0].handler, author.offset | 1);
  // The second pair ends the table and has no handler.
  EXPECT_EQ(info.pageEvents[1].handler, 0u);

  EXPECT_TRUE(std::is_sorted(info.services.begin(), info.services.end()));
  // adjacent_find compares neighbours only, so it proves that there are no duplicates just because
  // the list is sorted.
  EXPECT_EQ(std::adjacent_find(info.services.begin(), info.services.end()), info.services.end());
  for (uint32_t service : {0x103u, 0x12Bu, 0x130u, 0x159u, 0x257u, 0x8104u})
    EXPECT_NE(std::find(info.services.begin(), info.services.end(), service), info.services.end())
        << std::hex << service;
}

class LoadedOrvane : public ::testing::Test {
 public:
  LoadedOrvane() {
    memory.map(map::kHeapBase, map::kHeapSize, kAll, "heap");
    // New regions read as zeros. Filling the heap first means that a word the loader leaves
    // unwritten shows up as 0xAAAAAAAA instead of passing for a correct zero.
    memory.fill(map::kHeapBase, 0xAA, 0x10000);
    image = load(imageFile(ORVANE_IMAGE), memory, hooksFor(heap));
  }
  // Takes an offset within the image, as ImageInfo gives them; an absolute address needs
  // image.base subtracted first.
  uint32_t word(uint32_t offset) const { return memory.read32(image.base + offset); }

  GuestMemory memory;
  // Holds on to the memory above, which therefore has to be declared, and so constructed, before
  // it.
  Cpu cpu{memory};
  BumpHeap heap;
  LoadedImage image;
};

TEST_F(LoadedOrvane, RelocatesAndFillsTheTables) {
  EXPECT_EQ(heap.blocks, 1);
  const ImageInfo& info = image.info;
  for (size_t i = 0; i < info.constants.size(); ++i)
    EXPECT_EQ(word(info.dynConst + 4 * uint32_t(i)), info.constants[i] + kConstantOffset);
  // A table entry is a pair of words. Loading replaces the event index with the code from the hook
  // and turns the handler's offset into an address, Thumb bit included.
  EXPECT_EQ(word(info.dynPage), 0x3E6 + kEventOffset);
  EXPECT_EQ(word(info.dynPage + 4), image.base + info.pageEvents[0].handler);
  EXPECT_EQ(word(info.dynPage + 8), info.pageEvents[1].index);  // end pair as it was
  // The end pair's handler must stay 0; adding the base to it would make the end look like a real
  // handler.
  EXPECT_EQ(word(info.dynPage + 12), 0u);

  uint32_t page = *image.symbol("base_page") - image.base;  // {name, 0, event table}
  EXPECT_EQ(memory.readString8(word(page)), "HW_BasePage");
  EXPECT_EQ(word(page + 8), image.base + info.dynPage);

  EXPECT_EQ(*image.symbol("main"), image.entryAddress());
  // The entry address has bit 0 set, so subtracting 1 gives the first byte of main.
  EXPECT_EQ(image.describe(image.entryAddress() - 1 + 6), "main+0x6");
  // The image covers base up to but not including base + size, so this address already belongs to
  // nothing.
  EXPECT_EQ(image.describe(image.base + info.size), "");
}

TEST_F(LoadedOrvane, LoadedCodeRuns) {
  std::string compared;
  cpu.onSwi([&](uint32_t number) {
    ASSERT_EQ(number, kStrCompare);
    // The second argument is a pointer to a text inside the image, so reading "Orvane" through it
    // shows that loaded code uses relocated addresses.
    compared = memory.readString8(cpu.arg(1));
    cpu.setResult(memory.readString8(cpu.arg(0)) == compared ? 0 : 1);
  });
  // Builds just the guest data the call follows: the book's first word points to the descriptor,
  // whose second word points to the name.
  uint32_t name = heap.allocate(16), descriptor = heap.allocate(8), book = heap.allocate(48);
  memory.write32(descriptor + 4, name);
  memory.write32(book, descriptor);

  memory.writeString8(name, "Orvane");
  CallResult same = cpu.call(*image.symbol("isOrvaneActive"), {book});
  // Only the text changes, the pointers stay. Nothing but the comparison can thus turn the answer
  // from 1 to 0.
  memory.writeString8(name, "Buzzlet");
  CallResult other = cpu.call(*image.symbol("isOrvaneActive"), {book});
  ASSERT_TRUE(same.ok() && other.ok());
  EXPECT_EQ(same.r0, 1u);
  EXPECT_EQ(other.r0, 0u);
  EXPECT_EQ(compared, "Orvane");
}

TEST(LoaderRefusals, UnknownIndexOrNoRoomAllocatesNothing) {
  GuestMemory memory;
  memory.map(map::kHeapBase, map::kHeapSize, kAll, "heap");
  BumpHeap heap;
  struct Case {
    std::function<void(LoaderHooks&)> change;
    std::string reason;
  };
  for (const Case& c : {
           Case{[](LoaderHooks& h) {
                  // Refuses a single index and maps any other to itself, so the message must name
                  // the index that failed.
                  h.constantValue = [](uint32_t index) {
                    return index == 0x4031 ? std::nullopt : std::optional(index);
                  };
                },
                "unknown named constant index 0x4031"},
           Case{[](LoaderHooks& h) { h.pageEventCode = [](uint32_t) { return std::nullopt; }; },
                "unknown page event index 0x3E6"},
           Case{[](LoaderHooks& h) { h.allocate = [](uint32_t) { return 0u; }; },
                "no room for the image (" + std::to_string(inspect(imageFile(ORVANE_IMAGE)).size) +
                    " bytes)"},
       }) {
    // Hooks are made anew for each case; otherwise the change from one case would still be active
    // in the next.
    LoaderHooks hooks = hooksFor(heap);
    c.change(hooks);
    try {
      load(imageFile(ORVANE_IMAGE), memory, hooks);
      ADD_FAILURE() << "loaded despite: " << c.reason;
    } catch (const LoadError& error) {
      EXPECT_EQ(error.what(), c.reason);
    }
  }
  // In the first two cases the counting allocator is still in place, so a count of 0 means that
  // the loader looks up the constants and events before it asks for a block. Allocating earlier
  // would leave a block behind on refusal.
  EXPECT_EQ(heap.blocks, 0);
  EXPECT_THROW(readFile("/nonexistent/image.elf"), LoadError);
}

}  // namespace
}  // namespace emu::test
