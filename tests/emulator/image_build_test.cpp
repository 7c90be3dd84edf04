// What the build makes of an applet: a small image that keeps its symbols, its DWARF beside it,
// no veneers, no page padding, and only the services it calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "emulator/elf_file.h"
#include "emulator/loader.h"
#include "probe_fixture.h"

namespace emu::test {
namespace {

std::string imagePath(const std::string& name) { return std::string(APPLET_DIR) + "/" + name + ".elf"; }

const elf::Section* sectionNamed(const elf::File& file, const std::string& name) {
  for (const auto& section : file.sections())
    if (section.name == name) return &section;
  return nullptr;
}

class BuiltImage : public ::testing::TestWithParam<const char*> {};

TEST_P(BuiltImage, KeepsSymbolsAndLeavesItsDebugInformationBesideIt) {
  std::string name = GetParam();
  const auto& bytes = imageFile(imagePath(name));
  elf::File file(bytes);
  ImageInfo info = inspect(bytes);

  for (const auto& section : file.sections()) EXPECT_FALSE(section.name.starts_with(".debug")) << section.name;
  const elf::Section* link = sectionNamed(file, ".gnu_debuglink");
  ASSERT_NE(link, nullptr);
  auto linked = file.bytes(link->offset, link->size, "debuglink");
  EXPECT_STREQ(reinterpret_cast<const char*>(linked.data()), (name + ".debug").c_str());
  auto debugBytes = readFile(std::string(APPLET_DIR) + "/" + name + ".debug");
  EXPECT_NE(sectionNamed(elf::File(debugBytes), ".debug_info"), nullptr);

  EXPECT_TRUE(std::any_of(info.symbols.begin(), info.symbols.end(), [](auto& s) { return s.name == "main"; }));
  // Thumb code reaches the ARM-mode service stubs by BLX, with no veneer between.
  for (const auto& symbol : info.symbols) EXPECT_FALSE(symbol.name.ends_with("_from_thumb")) << symbol.name;
  // The segment follows the headers at once instead of starting on a host page.
  for (const auto& segment : file.segments()) {
    if (segment.type == elf::kSegmentLoad) {
      EXPECT_LT(segment.offset, 0x100u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Applets, BuiltImage,
                         ::testing::Values("Noctavo", "Grinzap", "Lumora", "Buzzlet", "Orvane", "OddTail"),
                         [](const auto& info) { return std::string(info.param); });

TEST(BuiltImages, OnlyAnAppletThatUsesNewCarriesTheMemoryOperators) {
  auto operators = [](const std::string& name) {
    ImageInfo info = inspect(imageFile(imagePath(name)));
    return std::any_of(info.symbols.begin(), info.symbols.end(), [](auto& s) { return s.name == "_Znwj"; });
  };
  EXPECT_TRUE(operators("Lumora"));
  EXPECT_FALSE(operators("Buzzlet"));
  // Buzzlet frees its image by an address query; it never calls MemFree itself.
  ImageInfo buzzlet = inspect(imageFile(imagePath("Buzzlet")));
  EXPECT_FALSE(std::binary_search(buzzlet.services.begin(), buzzlet.services.end(), 0x104u));
  EXPECT_TRUE(std::binary_search(buzzlet.services.begin(), buzzlet.services.end(), 0x8104u));
}

TEST(BuiltImages, TablesFollowDataThatEndsOffAWord) {
  ImageInfo info = inspect(imageFile(imagePath("OddTail")));
  EXPECT_EQ(info.dynConst % 4, 0u);
  EXPECT_EQ(info.dynConstDesc, info.dynConst);
  EXPECT_EQ(info.dynPageDesc + 4, info.size);
}

}  // namespace
}  // namespace emu::test
