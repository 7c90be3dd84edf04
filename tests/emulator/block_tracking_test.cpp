#include "emulator/block_tracking.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// A host write must drop the translations wherever guest code ran; it may stop looking only where
// a write covered the code's chunk whole, since only then no translation can be left there.
TEST(CodeChunksTest, AWriteForgetsOnlyTheChunksItCoversWhole) {
  CodeChunks chunks;
  chunks.mark(0x12001010, 8);  // code in the chunk 0x12001000..0x1200103F

  CodeChunks::Taken beside = chunks.take(0x12001020, 0x12001024);  // data next to the code
  EXPECT_TRUE(beside.heldCode);
  EXPECT_FALSE(beside.forgot);
  EXPECT_TRUE(chunks.take(0x12001010, 0x12001014).heldCode) << "the code's chunk was forgotten";

  CodeChunks::Taken elsewhere = chunks.take(0x12001040, 0x12001080);
  EXPECT_FALSE(elsewhere.heldCode);
  EXPECT_FALSE(elsewhere.forgot);

  CodeChunks::Taken whole = chunks.take(0x12000FFC, 0x12001044);
  EXPECT_TRUE(whole.heldCode);
  EXPECT_TRUE(whole.forgot);
  EXPECT_FALSE(chunks.take(0x12001000, 0x12001040).heldCode);
}

TEST(CodeChunksTest, ABlockAcrossPagesIsFoundFromEitherPage) {
  CodeChunks chunks;
  chunks.mark(0x12001FF8, 16);
  for (uint32_t at : {0x12001FF8u, 0x12002004u}) {
    SCOPED_TRACE(testing::Message() << std::hex << at);
    EXPECT_TRUE(chunks.take(at, at + 2).heldCode);
  }
  EXPECT_TRUE(chunks.take(0x12000000, 0x12100000).forgot);  // one large write covers both
  EXPECT_FALSE(chunks.take(0x12001FF8, 0x12002008).heldCode);

  chunks.mark(0xFFFFFFF0, 16);  // the last chunk of the address space
  EXPECT_TRUE(chunks.take(0xFFFFFFFC, uint64_t(1) << 32).heldCode);
  EXPECT_TRUE(chunks.take(0xFFFFFFC0, uint64_t(1) << 32).forgot);
}

}  // namespace
}  // namespace emu
