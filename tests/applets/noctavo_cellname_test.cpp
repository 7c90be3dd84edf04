// The cell line: the cell text from the record's bytes, where the record is (the phone table and
// CUSTOM_CID), the names in Towerlog.ini, and one lookup per change of cell.
#include "tests/applets/noctavo_fixture.h"

namespace {

using namespace noctavo_test;

// Indexed by the [PHONE] value, 0 to 11; 0xC is the first index out of range.
constexpr uint32_t kPhoneTable[] = {0x4C025610, 0x2018FEE0, 0x4C041978, 0x4C0419C4, 0x4C041E10, 0x20190750,
                                    0x201853B4, 0x20184B70, 0x20175E54, 0x20175760, 0x2018EC5C, 0x20175D14};

class NoctavoCellTest : public NoctavoTest {
 protected:
  void cell(std::initializer_list<uint8_t> bytes) {
    ASSERT_TRUE(phone().apps().state().setCell(std::vector<uint8_t>(bytes)));
  }
  // Lookups of a name in Towerlog.ini since a mark: each opens the file once.
  size_t lookups(size_t from) {
    size_t n = 0;
    // The second argument is compared, and each match adds 1. Opens of other files are not
    // counted.
    for (auto& open : calls("FileOpen", from)) n += open["args"][1] == "Towerlog.ini";
    return n;
  }
};

TEST_F(NoctavoCellTest, CellTextIsBytesSevenAndEightThenOneAndZeroInUpperCaseHex) {
  writeFile("Towerlog.ini", "[PHONE]0x0;\n[ABCD:EF01]Quay~Side\n");
  // Bytes 7 and 8 (AB, CD) make the first half and bytes 1 and 0 (EF, 01) the second, giving
  // ABCD:EF01, the key in the file.
  cell({0x01, 0xEF, 0, 0, 0, 0, 0, 0xAB, 0xCD});
  startNoctavo();
  EXPECT_EQ(byte("gps"), 1);
  screensaver();
  EXPECT_EQ(wide("currentCell"), u"ABCD:EF01");
  Pass pass = repaint();
  // The "~" in a name is a line break on the screen.
  EXPECT_EQ(pass.textAt(kCellTop), "Quay\nSide");
}

TEST_F(NoctavoCellTest, WithoutAnEntryTheCellTextIsShown) {
  writeFile("Towerlog.ini", "[PHONE]0x0;\n[0000:0000]Elsewhere\n");
  startNoctavo();
  screensaver();
  // No cell is set here, so the text comes from the record the phone starts with.
  EXPECT_EQ(repaint().textAt(kCellTop), "1A2B:3C4D");
}

class NoctavoModelTest : public NoctavoCellTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoctavoModelTest, PhoneIndexPicksTheModelsRecord) {
  int model = GetParam();
  // The profile and the file must name the same model, and both have to be in place before the
  // applet starts and looks for the record.
  profile.model = model;
  char text[32];
  // The index is written in hex: model 10 becomes [PHONE]0xA.
  std::snprintf(text, sizeof text, "[PHONE]0x%X;\n", model);
  writeFile("Towerlog.ini", text);
  startNoctavo();
  EXPECT_EQ(uint32_t(int32("cellData")), kPhoneTable[model]);
  EXPECT_EQ(byte("gps"), 1);
}

// The end of Range is exclusive, so this runs models 0 to 11, one for each address in the table.
INSTANTIATE_TEST_SUITE_P(Models, NoctavoModelTest, ::testing::Range(0, 12));

TEST_F(NoctavoCellTest, CustomAddressWinsOverThePhoneIndex) {
  // Index 3 alone would give 0x4C0419C4; the custom address is the table's entry 0, so the result
  // shows which setting won.
  writeFile("Towerlog.ini", "[PHONE]0x3;\n[CUSTOM_CID]0x4C025610;\n");
  startNoctavo();
  EXPECT_EQ(uint32_t(int32("cellData")), 0x4C025610u);
  EXPECT_EQ(byte("gps"), 1);
}

struct NoRecord {
  const char* what;
  const char* towerlog;  // null: no file
  bool zeroRecord;
};
// Test names show the case, not its bytes.
void PrintTo(const NoRecord& r, std::ostream* out) { *out << r.what; }


class NoctavoNoCellTest : public NoctavoCellTest, public ::testing::WithParamInterface<NoRecord> {};

TEST_P(NoctavoNoCellTest, CellLineIsOffWithoutAUsableRecord) {
  const NoRecord& c = GetParam();
  if (c.towerlog) writeFile("Towerlog.ini", c.towerlog);
  // Only the first byte is 0 and the rest is a normal cell: that byte alone makes the record
  // unusable.
  if (c.zeroRecord) cell({0, 0x3C, 0, 0, 0, 0, 0, 0x1A, 0x2B});
  startNoctavo();
  EXPECT_EQ(byte("gps"), 0);
  screensaver();
  // A good record, set after the start. gps is decided once at start, so the line stays off.
  cell({0x4D, 0x3C, 0, 0, 0, 0, 0, 0x1A, 0x2B});
  EXPECT_EQ(repaint().at(kCellTop), nullptr) << "a record that turns up later changes nothing";
}

// 0xC is one past the last index, and 0xFFFFFFFF reads as -1 in 32 signed bits. A record at
// 0x4C0FFFFC would have its bytes 7 and 8 at 0x4C100003 and 0x4C100004.
INSTANTIATE_TEST_SUITE_P(Cases, NoctavoNoCellTest,
                         ::testing::Values(NoRecord{"index_out_of_range", "[PHONE]0xC;\n", false},
                                           NoRecord{"negative_index", "[PHONE]0xFFFFFFFF;\n", false},
                                           NoRecord{"no_file", nullptr, false},
                                           NoRecord{"record_starts_with_0", "[PHONE]0x0;\n", true},
                                           NoRecord{"custom_address_unreadable", "[CUSTOM_CID]0x10;\n", false},
                                           NoRecord{"custom_address_past_the_data", "[CUSTOM_CID]0x4C0FFFFC;\n", false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(NoctavoCellTest, NameIsLookedUpOncePerChangeOfCellAndAtEachActivation) {
  writeFile("Towerlog.ini", "[PHONE]0x0;\n[1A2B:3C4D]Main~Street\n[1A2B:3C4E]Harbour Road\n");
  startNoctavo();
  size_t from = mark();
  screensaver();  // the activation's lookup, then the first pass's for the real cell
  EXPECT_EQ(lookups(from), 2u);
  from = mark();
  EXPECT_EQ(repaint().textAt(kCellTop), "Main\nStreet");
  repaint();
  EXPECT_EQ(lookups(from), 0u) << "two passes in the same cell";

  from = mark();
  cell({0x4E, 0x3C, 0, 0, 0, 0, 0, 0x1A, 0x2B});
  EXPECT_EQ(repaint().textAt(kCellTop), "Harbour Road");
  cell({0x4D, 0x3C, 0, 0, 0, 0, 0, 0x1A, 0x2B});
  EXPECT_EQ(repaint().textAt(kCellTop), "Main\nStreet");
  repaint();
  // Returning to a cell costs a new lookup, as only the current cell's name is kept.
  EXPECT_EQ(lookups(from), 2u) << "to another cell and back";

  // An edited name shows at the next activation.
  writeFile("Towerlog.ini", "[PHONE]0x0;\n[1A2B:3C4D]High Street\n");
  standby();
  from = mark();
  screensaver();
  // One lookup, not the two of the first activation: the cell is the same as before, so the first
  // pass has no change to look up.
  EXPECT_EQ(lookups(from), 1u);
  EXPECT_EQ(repaint().textAt(kCellTop), "High Street");
}

TEST_F(NoctavoCellTest, NamesGoThroughTheCodeTable) {
  std::string table;
  // Two bytes per character, high byte first: byte b maps to 0x0400 + b, so 0xD3 becomes 0x04D3.
  for (int b = 0; b < 256; b++) table += {char(0x04), char(b)};
  writeFile("cp.bin", table);
  writeFile("Towerlog.ini", "[PHONE]0x0;\n[WIN2UNICODE_FILE]cp.bin\n[1A2B:3C4D]\xD3\xEB~1\n");
  startNoctavo();
  screensaver();
  repaint();
  // The "~" comes out as 0x040A, so it is turned into a line feed (0x0A) before the table is
  // applied, and the line feed is mapped like any other byte.
  EXPECT_EQ(wide("cellName"), (std::u16string{0x04D3, 0x04EB, 0x040A, 0x0431}));
}

}  // namespace
