// A frame painted only where it differs from the one before comes out the same to the bit as the
// frame painted whole.
#include <gtest/gtest.h>

#include <functional>

#include "firmware/display/draw_list.h"

namespace display = fw::display;

namespace {

using Frame = std::function<void(display::DrawList&)>;

const display::FontSpec kSans{display::FontSpec::Sans, display::FontSpec::Regular, 18};
const display::FontSpec kBold{display::FontSpec::Sans, display::FontSpec::Bold, 40};

void text(display::DrawList& list, const char* utf8, const display::FontSpec& font, int justify, display::Box box,
          display::Argb color) {
  // A refused text fails the test here; otherwise it would be missing from both frames alike and
  // the comparison would still pass.
  EXPECT_TRUE(list.text(font, justify, box, color, display::glyphsFromUtf8(utf8)));
}

// A sleep screen: a gradient short of the left column and the top row, the time, a message, a
// line at the bottom that scrolls.
Frame sleepScreen(const char* time, int scroll, display::Argb top = 0xFF070B1E) {
  // The time is captured as a pointer, not as a copy of its characters, so it must outlive the
  // frame; the cases pass string literals.
  return [=](display::DrawList& list) {
    list.rect({1, 1, 239, 319}, top, 0xFF2B1848);
    text(list, time, kBold, display::kCentre, {1, 28, 239, 220}, 0xFFF2F4FF);
    text(list, "Sleep well", kSans, display::kCentre, {1, 182, 239, 374}, 0xC0C8B4FF);
    // The scroll position is the left edge of the box, so a negative one starts the text off the
    // screen.
    text(list, "102.1MHz Radio One", kSans, display::kLeft, {scroll, 292, 239, 484}, 0xFF7CCFFF);
  };
}

// Two frames shown one after the other; the test paints the second over the first.
struct Case {
  const char* name;
  Frame before, after;
};

// GoogleTest finds this by its name and argument type and uses it to print a parameter, which
// would otherwise appear as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DrawListTest : public ::testing::TestWithParam<Case> {
 protected:
  display::Fonts fonts;
};

TEST_P(DrawListTest, PaintingTheDifferenceGivesTheWholeFrame) {
  const Case& c = GetParam();
  display::DrawList before, after, whole;
  // The second frame is recorded twice, once to be painted as a difference and once whole, so a
  // Frame must give the same entries each time it is called.
  c.before(before);
  c.after(after);
  c.after(whole);

  display::Framebuffer screen(240, 320, 0xFF123456);  // what was there before does not show
  before.paint(screen, fonts, nullptr);
  // The list passed as the previous frame must be the one that is on the screen now, as what is
  // equal in both is not painted again.
  after.paint(screen, fonts, &before);
  // Another starting colour than the first screen's. The sleep screen leaves the left column and
  // the top row uncovered, so if a whole paint left such pixels alone, the two results would
  // differ there.
  display::Framebuffer fresh(240, 320, 0xFF654321);
  whole.paint(fresh, fonts, nullptr);
  ASSERT_EQ(screen.pixels().size(), fresh.pixels().size());
  for (size_t i = 0; i < fresh.pixels().size(); ++i)
    ASSERT_EQ(screen.pixels()[i], fresh.pixels()[i]) << "at " << i % 240 << "," << i / 240;
}

// Each pair changes one kind of thing: nothing, a text, its position, the background, the number
// or order of entries, overlap, or what lies off the screen.
const Case kCases[] = {
    {"Unchanged", sleepScreen("09:05:09", 1), sleepScreen("09:05:09", 1)},
    {"TheSecondsMove", sleepScreen("09:05:09", 1), sleepScreen("09:05:10", 1)},
    {"ALongerTextMovesItsCentredLine",
     [](display::DrawList& list) { text(list, "Sleep well", kSans, display::kCentre, {0, 0, 239, 80}, 0xFFFFFFFF); },
     [](display::DrawList& list) { text(list, "Sleep well!", kSans, display::kCentre, {0, 0, 239, 80}, 0xFFFFFFFF); }},
    {"LinesAndIconsChange",
     [](display::DrawList& list) {
       list.rect({0, 0, 239, 319}, 0xFF203040, 0xFF203040);
       list.text(kSans, display::kLeft, {10, 10, 239, 319}, 0xFFFFCF6E, display::Glyphs{display::kIconBase | 1, 'a', '\n', 'b', 'c'});
     },
     [](display::DrawList& list) {
       list.rect({0, 0, 239, 319}, 0xFF203040, 0xFF203040);
       // The rectangle is the same in both frames, so the change is all within one text: another
       // icon on the first line, another last letter on the second, and a third line added.
       list.text(kSans, display::kLeft, {10, 10, 239, 319}, 0xFFFFCF6E, display::Glyphs{display::kIconBase | 2, 'a', '\n', 'b', 'd', '\n', 'e'});
     }},
    {"TheTrackScrollsOffTheLeft", sleepScreen("09:05:09", 1), sleepScreen("09:05:09", -37)},
    {"TheBackgroundChanges", sleepScreen("09:05:09", 1), sleepScreen("09:05:09", 1, 0xFF401010)},
    {"AnEntryIsAdded", sleepScreen("09:05:09", 1),
     [](display::DrawList& list) {
       sleepScreen("09:05:09", 1)(list);
       text(list, "87% 4,18MB", kSans, display::kRight, {1, 218, 239, 410}, 0xFF9FDEB4);
     }},
    {"EntriesAreRemoved", sleepScreen("09:05:09", 1),
     [](display::DrawList& list) { list.rect({1, 1, 239, 319}, 0xFF070B1E, 0xFF2B1848); }},
    {"AnEntryComesFirst", sleepScreen("09:05:09", 1),
     [](display::DrawList& list) {
       // Put in front, this entry moves all the others one place down the list, though they are
       // themselves unchanged.
       text(list, "under", kSans, display::kLeft, {0, 0, 239, 40}, 0xFFFFFFFF);
       sleepScreen("09:05:09", 1)(list);
     }},
    {"TranslucentFillsOverlapTexts",
     [](display::DrawList& list) {
       // The translucent rectangle lies over the time. When the seconds change, everything beneath
       // must be painted again before it, or its colour would be blended twice over the same
       // pixels.
       sleepScreen("12:00:00", 20)(list);
       list.rect({40, 20, 200, 90}, 0x80FF0000, 0x2000FF00);
     },
     [](display::DrawList& list) {
       sleepScreen("12:00:01", 16)(list);
       list.rect({200, 90, 40, 20}, 0x80FF0000, 0x2000FF00);  // the same corners, swapped
       // Reaches past the left, right and bottom edges, so only its part on the screen, from row
       // 300 down, may be painted.
       list.rect({-50, 300, 400, 500}, 0xFF000000, 0xFF000000);
     }},
    {"TextsLeaveTheScreen", sleepScreen("09:05:09", 1),
     [](display::DrawList& list) {
       list.rect({1, 1, 239, 319}, 0xFF070B1E, 0xFF2B1848);
       // Starts near the bottom right corner and runs off it, while the next text lies wholly
       // outside the screen.
       text(list, "off", kBold, display::kLeft, {230, 300, 400, 400}, 0xFFFFFFFF);
       text(list, "gone", kBold, display::kLeft, {-900, -900, -800, -800}, 0xFFFFFFFF);
     }},
    {"FromNothing", [](display::DrawList&) {}, sleepScreen("09:05:09", 1)},
    {"ToNothing", sleepScreen("09:05:09", 1), [](display::DrawList&) {}},
};

// GoogleTest takes only letters, digits and underscores in these names, and each must be
// different, which the names of the cases have to respect.
INSTANTIATE_TEST_SUITE_P(Frames, DrawListTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawList, RefusesEntriesPastWhatItKeeps) {
  display::DrawList list;
  // Fills the list to its limit, which rectangles and texts share: after it, one of either kind is
  // refused.
  for (size_t i = 0; i < display::DrawList::kMaxEntries; ++i) ASSERT_TRUE(list.rect({0, 0, 9, 9}, 0xFF000000, 0xFF000000));
  EXPECT_FALSE(list.rect({0, 0, 9, 9}, 0xFF000000, 0xFF000000));
  EXPECT_FALSE(list.text(kSans, display::kLeft, {0, 0, 9, 9}, 0xFFFFFFFF, display::Glyphs{'a'}));
  list.clear();
  display::Glyphs huge(display::DrawList::kMaxGlyphs + 1, 'a');
  // One glyph too many refuses the whole text and must use up no room, or the text of exactly
  // kMaxGlyphs below would not fit.
  EXPECT_FALSE(list.text(kSans, display::kLeft, {0, 0, 9, 9}, 0xFFFFFFFF, huge));
  huge.pop_back();
  EXPECT_TRUE(list.text(kSans, display::kLeft, {0, 0, 9, 9}, 0xFFFFFFFF, huge));
  // The list holds a single entry here, so it is the glyph total over all texts, not the number of
  // entries, that refuses this one.
  EXPECT_FALSE(list.text(kSans, display::kLeft, {0, 0, 9, 9}, 0xFFFFFFFF, display::Glyphs{'a'}));
}

}  // namespace
