/*
 * Checks the guest's address space as the host sees it: which ranges can be accessed, how values
 * and texts are laid out, which regions may be mapped, and what is recorded about writes to code.
 * The fixture maps two adjacent regions, and many checks sit on their border at 0x3000 or at the
 * end of mapped memory at 0x4000. Numeric and block accesses must stay inside one region, whereas
 * a text may run from one region into the next.
 */
#include "emulator/guest_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace emu {
namespace {

class GuestMemoryTest : public ::testing::Test {
 public:
  GuestMemoryTest() {
    // Covers 0x1000 to 0x2FFF. It is not executable, which matters to the test of collected code
    // writes.
    memory.map(0x1000, 0x2000, kRead | kWrite, "data");
    memory.map(0x3000, 0x1000, kAll, "code");  // adjacent: a range may still not span both
  }
  GuestMemory memory;
};

TEST_F(GuestMemoryTest, AccessesMustLieWithinOneRegion) {
  struct Case {
    uint32_t address, length;
    bool mapped;
  };
  // The accepted ranges include two that end exactly at a region's end. Among the refused ones,
  // 0x2FFE + 4 crosses into the adjacent region, and 0xFFFFFFFE + 4 would wrap to a small number
  // in 32 bits and must not pass for that reason.
  for (Case c : {Case{0x1000, 4, true}, Case{0x2FFC, 4, true}, Case{0x3FFF, 1, true},
                 Case{0x0FFF, 1, false}, Case{0x2FFE, 4, false}, Case{0x4000, 1, false},
                 Case{0xFFFFFFFE, 4, false}, Case{0x1000, 0x3000, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << "+" << c.length);
    std::vector<uint8_t> buffer(c.length);
    EXPECT_EQ(memory.contains(c.address, c.length), c.mapped);
    if (c.mapped) {
      EXPECT_NO_THROW(memory.read(c.address, buffer.data(), c.length));
    } else {
      EXPECT_THROW(memory.read(c.address, buffer.data(), c.length), GuestAccessError);
      EXPECT_THROW(memory.write(c.address, buffer.data(), c.length), GuestAccessError);
    }
  }
  try {
    memory.read32(4);
    FAIL() << "read of the null page succeeded";
  } catch (const GuestAccessError& error) {
    EXPECT_STREQ(error.what(), "address 0x00000004 (4 bytes) is not mapped");
    EXPECT_EQ(error.address, 4u);
    EXPECT_EQ(error.length, 4u);
  }
}

TEST_F(GuestMemoryTest, ValuesAreLittleEndianAndTextsTerminated) {
  memory.write32(0x1000, 0x11223344);
  // The low byte comes first, so memory holds 44 33 22 11 and the halfword at offset 2 is 0x1122.
  EXPECT_EQ(memory.read8(0x1000), 0x44);
  EXPECT_EQ(memory.read16(0x1002), 0x1122);
  memory.write16(0x3000, 0xBEEF);
  EXPECT_EQ(memory.read8(0x3001), 0xBE);
  EXPECT_EQ(memory.read32(0x1000), 0x11223344u);  // the lookup cache follows region changes

  memory.writeString16(0x1100, u"Орване");
  // Six letters of two bytes each put the terminator at offset 12.
  EXPECT_EQ(memory.read16(0x1100 + 2 * 6), 0);
  EXPECT_EQ(memory.readString16(0x1100), u"Орване");
  memory.writeString8(0x1200, "abcdef");
  EXPECT_EQ(memory.readString8(0x1200, 3), "abc");

  // These two letters fill the last two bytes of the data region, 0x2FFE and 0x2FFF.
  memory.write16(0x2FFE, 'a' | 'b' << 8);  // a text runs on into the adjacent region
  memory.writeString8(0x3000, "cd");
  EXPECT_EQ(memory.readString8(0x2FFE), "abcd");
  memory.write32(0x2FFC, 'a' | 'b' << 16);
  memory.writeString16(0x3000, u"cd");
  EXPECT_EQ(memory.readString16(0x2FFC), u"abcd");
  memory.fill(0x3FF0, 'x', 16);  // no terminator before mapped memory ends
  // failsAt is the address of the unit that could not be read, not the start of the text. In the
  // last case the very first 16-bit unit straddles the border, so it is the start itself.
  struct Unterminated {
    void (*read)(GuestMemory&);
    uint32_t failsAt;
  };
  for (Unterminated c : {Unterminated{[](GuestMemory& m) { m.readString8(0x3FF0); }, 0x4000},
                         Unterminated{[](GuestMemory& m) { m.readString16(0x3FF0); }, 0x4000},
                         Unterminated{[](GuestMemory& m) { m.readString16(0x2FFF); }, 0x2FFF}}) {
    try {
      c.read(memory);
      ADD_FAILURE() << "read past mapped memory";
    } catch (const GuestAccessError& error) {
      EXPECT_EQ(error.address, c.failsAt);
    }
  }
  // The limit of 16 ends the read just before 0x4000, so no terminator is needed.
  EXPECT_EQ(memory.readString8(0x3FF0, 16), std::string(16, 'x'));
  // Four letters fit up to 0x4000, but the terminator would be a fifth byte outside the region.
  EXPECT_THROW(memory.writeString8(0x3FFC, "four"), GuestAccessError);
}

TEST_F(GuestMemoryTest, RegionsMustBePageAlignedAndApart) {
  EXPECT_THROW(memory.map(0x2000, 0x1000, kRead, "overlap"), std::invalid_argument);
  EXPECT_THROW(memory.map(0x8000, 0x800, kRead, "half page"), std::invalid_argument);
  EXPECT_THROW(memory.map(0xFFFFF000, 0x2000, kRead, "wraps"), std::invalid_argument);
  // Works at the address refused above, so the failed attempt left no region behind.
  EXPECT_EQ(memory.map(0x8000, 0x1000, kRead, "fine").bytes.size(), 0x1000u);
}

TEST_F(GuestMemoryTest, HostWritesToExecutableMemoryAreCollected) {
  memory.write32(0x1000, 1);
  memory.writeString8(0x1100, "data only");
  EXPECT_TRUE(memory.takeCodeWrites().empty());

  memory.write32(0x3100, 1);
  memory.fill(0x3010, 0, 8);
  GuestMemory::Range written = memory.takeCodeWrites();
  // Separate writes merge into one range from the lowest to the highest byte written:
  // 0x3010..0x3018 and 0x3100..0x3104 give 0x3010..0x3104, with the gap included. Taking the range
  // also resets it.
  EXPECT_EQ(written.begin, 0x3010u);
  EXPECT_EQ(written.end, 0x3104u);
  EXPECT_TRUE(memory.takeCodeWrites().empty());
}

// A region reads as zeros, and the host provides its pages only as they are touched: a large
// region the phone barely uses costs next to no resident memory.
TEST_F(GuestMemoryTest, RegionsAreZerosWhosePagesComeWhenTouched) {
  constexpr uint32_t kSize = 16 << 20;
  Region& big = memory.map(0x1000000, kSize, kRead | kWrite, "big");
  EXPECT_EQ(memory.read32(0x1000000), 0u);
  EXPECT_EQ(memory.read32(0x1000000 + kSize - 4), 0u);
  memory.write32(0x1800000, 0xA5A5A5A5);
  EXPECT_EQ(memory.read32(0x1800000), 0xA5A5A5A5u);

  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // mincore fills one byte per host page, with bit 0 set if the page is resident. It needs a
  // page-aligned start, so the region's bytes must begin on a host page.
  std::vector<unsigned char> resident(kSize / page);
  ASSERT_EQ(mincore(big.bytes.data(), kSize, resident.data()), 0);
  const auto touched = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
  EXPECT_GE(touched, 1);
  EXPECT_LT(touched, std::ssize(resident) / 4) << "untouched pages are not resident";
}

}  // namespace
}  // namespace emu
