/*
 * Checks the heap at two levels: the bare allocator over a small stretch of mapped guest memory,
 * and the phone's heap as a loaded probe module uses it. The bare tests predict exact addresses,
 * because blocks lie back to back from the lowest address and footprint() gives the distance from
 * one to the next. The module tests compare the probe's view with phone().heap(), then damage
 * guard bytes and read the fault and leak records that follow. The order of calls matters, since
 * earlier allocations and releases shape the holes that later expectations rely on.
 */
#include <gtest/gtest.h>

#include "emulator/guest_memory.h"
#include "firmware/kernel/heap.h"
#include "tests/applets/applet_fixture.h"

namespace {

using fw::Heap;

constexpr uint32_t kBase = 0x12000000;
constexpr uint32_t kSize = 0x10000;

class HeapTest : public ::testing::Test {
 protected:
  // The constructor body runs after both members are built, so the range is mapped only once the
  // heap object exists. The mapping has to be there before the first allocation, whose guard bytes
  // lie in this memory.
  HeapTest() { memory.map(kBase, kSize, emu::kAll, "heap"); }
  emu::GuestMemory memory;
  // Built from a reference to memory, so it has to stay declared after it.
  Heap heap{memory, kBase, kSize};
};

// What a block of this size takes from the heap: guard bytes, rounded to 8.
uint32_t footprint(uint32_t size) { return (size + Heap::kGuardBytes + 7) & ~7u; }

TEST_F(HeapTest, TakesTheFirstHoleThatFits) {
  uint32_t big = heap.allocate(128, 1);
  uint32_t a = heap.allocate(16, 1);
  uint32_t small = heap.allocate(32, 1);
  uint32_t b = heap.allocate(16, 1);
  ASSERT_TRUE(big && a && small && b);
  EXPECT_EQ(a, big + footprint(128));
  ASSERT_TRUE(heap.release(big));
  ASSERT_TRUE(heap.release(small));

  // The small hole would fit better; the first one that fits wins.
  EXPECT_EQ(heap.allocate(24, 2), big);
  // The rest of the first hole comes next, then the second hole, then the free end.
  EXPECT_EQ(heap.allocate(64, 2), big + footprint(24));
  // What remains of the first hole, footprint(128) - footprint(24) - footprint(64), is less than
  // footprint(32), so the search moves on to the second.
  EXPECT_EQ(heap.allocate(32, 2), small);
  EXPECT_EQ(heap.allocate(32, 2), b + footprint(16));
}

TEST_F(HeapTest, FreedNeighboursCoalesce) {
  uint32_t a = heap.allocate(40, 1), b = heap.allocate(40, 1), c = heap.allocate(40, 1);
  uint32_t fence = heap.allocate(8, 1);
  ASSERT_TRUE(a && b && c && fence);
  // Freed in an order that joins a hole to the one after it, then to both sides at once.
  heap.release(c);
  heap.release(a);
  heap.release(b);
  // A footprint is a multiple of 8, so a request for this sum less the guard fills the merged hole
  // to its last byte. The fence keeps that hole apart from the free end; without it the request
  // could succeed by running into the tail.
  uint32_t joined = 3 * footprint(40);
  EXPECT_EQ(heap.allocate(joined - Heap::kGuardBytes, 2), a);

  heap.release(a);
  heap.release(fence);
  EXPECT_EQ(heap.freeBytes(), kSize);
  EXPECT_EQ(heap.allocate(kSize - Heap::kGuardBytes, 3), kBase) << "the whole heap is one hole again";
  EXPECT_EQ(heap.allocate(1, 3), 0u);
}

TEST_F(HeapTest, CountsFreeBytesAndRefusesWhatDoesNotFit) {
  uint32_t a = heap.allocate(100, 1);
  EXPECT_EQ(heap.freeBytes(), kSize - footprint(100));
  EXPECT_EQ(heap.allocate(kSize, 1), 0u);
  // Adding the guard and the rounding to a size this near 2^32 can wrap in 32 bits, and a wrapped
  // sum would look like a tiny request that fits.
  EXPECT_EQ(heap.allocate(0xFFFFFFF0u, 1), 0u);
  EXPECT_FALSE(heap.release(a + 8)) << "only a block's start frees it";
  EXPECT_TRUE(heap.release(a));
  EXPECT_FALSE(heap.release(a)) << "a second free of the same block";
  EXPECT_EQ(heap.freeBytes(), kSize);
  // The peak counts whole footprints; refused requests do not raise it and releases do not lower
  // it.
  EXPECT_EQ(heap.peakUsed(), footprint(100));
}

TEST_F(HeapTest, GuardCoversEveryByteAfterTheBlock) {
  // 10 bytes asked for: the 14 bytes up to the next block, rounding included, are guard.
  for (uint32_t offset = 10; offset < footprint(10); offset++) {
    uint32_t block = heap.allocate(10, 1);
    EXPECT_TRUE(heap.guardIntact(*heap.find(block)));
    memory.write8(block + 9, 0x11);  // the last byte of the block is the block's own
    EXPECT_TRUE(heap.guardIntact(*heap.find(block)));
    memory.write8(block + offset, 0x11);
    EXPECT_FALSE(heap.guardIntact(*heap.find(block))) << "overrun at offset " << offset;
    heap.release(block);
  }
}

// ---- the heap as modules use it ----

class ModuleHeapTest : public applet_test::AppletTest {};

TEST_F(ModuleHeapTest, FreeHeapIsTheHeapsRealFreeBytes) {
  fw::ModuleId probe = start("CoreProbe");
  uint32_t before = call(probe, "freeHeap", {});
  EXPECT_EQ(before, phone().heap().freeBytes());
  uint32_t block = call(probe, "alloc", {1000});
  EXPECT_EQ(call(probe, "freeHeap", {}), before - footprint(1000));
  EXPECT_EQ(call(probe, "release", {block}), 1u);
  EXPECT_EQ(call(probe, "freeHeap", {}), before);
}

TEST_F(ModuleHeapTest, OverrunFoundAtFreeFaultsTheModuleThatFreedIt) {
  fw::ModuleId probe = start("CoreProbe");
  uint32_t block = call(probe, "alloc", {10});
  call(probe, "poke", {block, 10, 0x5A});
  EXPECT_THROW(call(probe, "release", {block}), std::runtime_error);

  auto faults = records("fault");
  ASSERT_EQ(faults.size(), 1u) << "reported once: the block is freed before the unload's check";
  EXPECT_EQ(faults[0]["module"], "CoreProbe");
  EXPECT_EQ(faults[0]["addr"], block + 10);
  EXPECT_TRUE(faults[0]["symbol"].is_string()) << faults[0];
  EXPECT_NE(faults[0]["reason"].get<std::string>().find("overrun"), std::string::npos);
  ASSERT_EQ(phone().faultLog().size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(phone().faultLog()[0].rfind("CoreProbe: ", 0), 0u) << phone().faultLog()[0];
  EXPECT_EQ(phone().heap().find(block), nullptr);
  EXPECT_FALSE(loaded(probe));
}

TEST_F(ModuleHeapTest, OverrunAndLeftoverBlockAreReportedAtUnload) {
  fw::ModuleId probe = start("CoreProbe");
  uint32_t intact = call(probe, "alloc", {32});
  uint32_t overrun = call(probe, "alloc", {20});
  call(probe, "poke", {overrun, 23, 1});
  uint32_t freeBefore = phone().heap().freeBytes();
  call(probe, "quit", {});

  EXPECT_FALSE(loaded(probe));
  auto faults = records("fault");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0]["module"], "CoreProbe");
  // The address is where the guard begins, not the byte that was hit: the poke went to offset 23
  // of a 20-byte block.
  EXPECT_EQ(faults[0]["addr"], overrun + 20);
  auto leaks = records("leak");
  ASSERT_EQ(leaks.size(), 2u);
  for (auto& leak : leaks) {
    EXPECT_EQ(leak["module"], "CoreProbe");
    EXPECT_EQ(leak["what"], "block");
  }
  EXPECT_EQ(phone().heap().find(intact), nullptr);
  EXPECT_EQ(phone().heap().find(overrun), nullptr);
  EXPECT_GT(phone().heap().freeBytes(), freeBefore + footprint(32) + footprint(20))
      << "the image went back to the heap as well";
}

}  // namespace
