/*
 * Checks printf-style formatting that takes its values as 32-bit words and produces either 8-bit
 * or 16-bit text. A fake argument source hands the words out in order, looks texts up by address
 * and records how much was taken. Integer and pointer results are held against the host's
 * snprintf, the rest against written-out strings. Counting the words matters as much as the text,
 * since one word too many or too few shifts the values of all later directives.
 */
#include "firmware/logic/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

namespace fw {
namespace {

// Values from a list of words; texts from a small address map.
class FakeArgs : public FormatArgs {
 public:
  explicit FakeArgs(std::vector<uint32_t> words) : words_(std::move(words)) {}
  std::map<uint32_t, std::string> texts8;
  std::map<uint32_t, std::u16string> texts16;
  // The limits passed to both text readers, in call order.
  std::vector<size_t> limitsAsked;

  // Past the end it returns a conspicuous value and leaves at_ alone, so taking too many words
  // shows in the output and not in used().
  uint32_t next() override { return at_ < words_.size() ? words_[at_++] : 0xDEADBEEF; }
  // The limit is recorded but not applied: the whole text comes back and the formatter has to cut
  // it. An address missing from the map makes at() throw, so reading a wrong address fails the
  // test.
  std::string string8(uint32_t address, size_t maxUnits) override {
    limitsAsked.push_back(maxUnits);
    return texts8.at(address);
  }
  std::u16string string16(uint32_t address, size_t maxUnits) override {
    limitsAsked.push_back(maxUnits);
    return texts16.at(address);
  }
  size_t used() const { return at_; }

 private:
  std::vector<uint32_t> words_;
  size_t at_ = 0;
};

std::u16string widen(std::string_view bytes) {
  std::u16string units;
  // Going through uint8_t avoids sign extension: where char is signed, 0xC0 would otherwise become
  // 0xFFC0.
  for (char c : bytes) units += static_cast<char16_t>(static_cast<uint8_t>(c));
  return units;
}

struct NumberCase {
  const char* format;
  // Negative values are given as their 32-bit pattern: 0xFFFFFFFB is -5, which as a width means
  // left-justified in 5 columns, so 42 gives "42   ".
  std::vector<uint32_t> words;
  const char* expected;
};

// Integer conversions only, at most four 32-bit values: the host's snprintf takes the same
// words, so it confirms each expected string.
const NumberCase kNumberCases[] = {
    {"%d", {42}, "42"},
    {"%i", {0xFFFFFFFF}, "-1"},
    {"%d", {0x80000000}, "-2147483648"},
    {"%u", {0xFFFFFFFF}, "4294967295"},
    {"%x %X %o", {0xBEEF, 0xBEEF, 8}, "beef BEEF 10"},
    {"%.02d", {7}, "07"},
    {"[ICON%.02d]", {3}, "[ICON03]"},
    {"%02X%02X:%02X%02X", {0x1A, 0x2B, 0x3C, 0x4D}, "1A2B:3C4D"},
    {"%02X", {0x1F5}, "1F5"},
    {"%*d|%-*d|", {5, 42, 4, 7}, "   42|7   |"},
    {"%*d|", {0xFFFFFFFB, 42}, "42   |"},
    {"%.*d|%.*d", {3, 5, 0xFFFFFFFF, 6}, "005|6"},
    {"%5d|%-5d|%05d", {0xFFFFFFD6, 0xFFFFFFD6, 0xFFFFFFD6}, "  -42|-42  |-0042"},
    {"%+d % d %+d", {5, 5, 0xFFFFFFFB}, "+5  5 -5"},
    {"%08.3d|%-08d|", {42, 42}, "     042|42      |"},
    {"%.0d|%.0x|%5.0d|", {0, 0, 0}, "||     |"},
    {"%#x %#X %#x", {255, 255, 0}, "0xff 0XFF 0"},
    {"%#o %#o %#.0o", {8, 0, 0}, "010 0 0"},
    {"%#08x|%#8x", {0x1F, 0x1F}, "0x00001f|    0x1f"},
    {"%hhd %hd %hhu %hu", {300, 70000, 0x1FF, 0x1FFFF}, "44 4464 255 65535"},
    {"%hhx %hx %lx %lu", {0x1234, 0x12345, 0xABCDEF, 7}, "34 2345 abcdef 7"},
    {"%c%c%3c|%-3c|", {'O', 'K', 'x', 'y'}, "OK  x|y  |"},
    {"%05c|", {'z'}, "    z|"},
    {"100%% %5%|", {}, "100% %|"},
    {"%02d:%02d:%02d", {9, 5, 9}, "09:05:09"},
    {"%d:%02d:%02d am", {12, 0, 0}, "12:00:00 am"},
    {"%d.%dMHz", {102, 1}, "102.1MHz"},
};

TEST(Format, IntegersMatchHostPrintfInBothWidths) {
  for (const auto& c : kNumberCases) {
    SCOPED_TRACE(c.format);
    std::vector<uint32_t> w = c.words;
    // The snprintf call below always passes four values, so short lists are padded with zeros; C
    // ignores arguments the format does not use.
    w.resize(4, 0);
    char host[128];
    std::snprintf(host, sizeof host, c.format, w[0], w[1], w[2], w[3]);
    EXPECT_EQ(host, std::string(c.expected)) << "the expected string is not what C prints";

    FakeArgs narrow(c.words);
    EXPECT_EQ(format8(c.format, narrow), c.expected);
    // Compared with the unpadded list. Widths and precisions given as * count too: "%*d|%-*d|"
    // takes four words.
    EXPECT_EQ(narrow.used(), c.words.size()) << "values taken";
    // The first source is used up by now, so the wide form needs its own.
    FakeArgs wide(c.words);
    EXPECT_EQ(formatWide(widen(c.format), wide), widen(c.expected));
  }
}

// The words 0xFFFFFFFE and 0xFFFFFFFF join to 0xFFFFFFFFFFFFFFFE, which is -2. The 3 left for the
// following %d shows that exactly two words were taken.
TEST(Format, LongLongTakesTwoWordsLowFirst) {
  const struct {
    const char* format;
    std::vector<uint32_t> words;
    const char* expected;
  } cases[] = {
      {"%lld|%d", {0xFFFFFFFE, 0xFFFFFFFF, 3}, "-2|3"},
      {"%llu", {0x00000000, 0x00000001}, "4294967296"},
      {"%llx", {0x89ABCDEF, 0x01234567}, "123456789abcdef"},
      {"%lld", {0x00000000, 0x80000000}, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    FakeArgs args(c.words);
    EXPECT_EQ(format8(c.format, args), c.expected) << c.format;
    EXPECT_EQ(args.used(), c.words.size()) << c.format;
  }
}

// C leaves the text of %p to the implementation, so there is no fixed expected string; the host's
// own output is the reference, null included.
TEST(Format, PointersMatchHostPrintf) {
  for (const char* format : {"%p", "%12p|", "%-12p|", "%012p"}) {
    for (uint32_t value : {0u, 0x1A2Bu}) {
      SCOPED_TRACE(std::string(format) + " " + std::to_string(value));
      char host[64];
      std::snprintf(host, sizeof host, format, reinterpret_cast<void*>(uintptr_t{value}));
      FakeArgs args({value});
      EXPECT_EQ(format8(format, args), host);
    }
  }
}

TEST(Format, TextsOfBothWidths) {
  // Holds only the texts that the cases share; the words come from each case.
  FakeArgs args({});
  args.texts8 = {{0x100, "Noctavo"}, {0x200, "1.06Debug "}, {0x300, "\xC0\xFF"}};
  args.texts16 = {{0x400, u"\x0416x"}};
  const struct {
    const char* format;
    std::vector<uint32_t> words;
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"%s v%s\n%s", {0x100, 0x200, 0x100}, "Noctavo v1.06Debug \nNoctavo",
       u"Noctavo v1.06Debug \nNoctavo"},
      {"[%s]", {0x100}, "[Noctavo]", u"[Noctavo]"},
      {"%s - %02d", {0, 7}, "(null) - 07", u"(null) - 07"},
      {"%.3s|%-9.4s|%9s", {0x100, 0x100, 0x100}, "Noc|Noct     |  Noctavo", u"Noc|Noct     |  Noctavo"},
      {"%.3s|%.6s", {0, 0}, "|(null)", u"|(null)"},
      // 8-bit text is widened byte for byte, never decoded
      {"%s", {0x300}, "\xC0\xFF", u"\u00C0\u00FF"},
      // 16-bit text keeps its units; the 8-bit form cannot hold 0x416
      {"%ls|%S", {0x400, 0x400}, "?x|?x", u"\u0416x|\u0416x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Address 0 is in neither map, so "(null)" has to be produced without asking for a text. With
    // a precision below its six characters it is left out whole: %.3s gives nothing, %.6s gives
    // all of it.
    FakeArgs narrow(c.words), wide(c.words);
    narrow.texts8 = wide.texts8 = args.texts8;
    narrow.texts16 = wide.texts16 = args.texts16;
    EXPECT_EQ(format8(c.format, narrow), c.narrow);
    EXPECT_EQ(formatWide(widen(c.format), wide), c.wide);
  }
}

TEST(Format, PrecisionBoundsTheTextRead) {
  FakeArgs args({0x100, 0x100});
  args.texts8 = {{0x100, "abcdef"}};
  // The output is ignored because the fake does not apply limits. What counts is that %.2s asks
  // for no more than 2 units, as a text with a precision need not have a terminator.
  format8("%.2s%s", args);
  ASSERT_EQ(args.limitsAsked.size(), 2u);
  EXPECT_EQ(args.limitsAsked[0], 2u);
  EXPECT_EQ(args.limitsAsked[1], SIZE_MAX);
}

TEST(Format, WideFormatKeepsUnitsOutsideAscii) {
  // A CP1251 message: its units pass through as stored, and %02d still fills in.
  const std::u16string format = u"\u00CE\u00D1\u00D2: %02d \u00F1\u00E5\u00EA.\n\u00D1\u00D7\u00C5\u00D2:   %02d";
  FakeArgs args({9, 123});
  EXPECT_EQ(formatWide(format, args),
            u"\u00CE\u00D1\u00D2: 09 \u00F1\u00E5\u00EA.\n\u00D1\u00D7\u00C5\u00D2:   123");
}

TEST(Format, UnknownAndUnfinishedDirectivesAreCopied) {
  const struct {
    const char* format;
    std::vector<uint32_t> words;
    const char* expected;
    // A copied directive takes no word of its own: after %5.2f the 4 is still there for %d.
    size_t used;
  } cases[] = {
      {"%5.2f|%d", {4}, "%5.2f|4", 1},
      {"%q", {}, "%q", 0},
      {"50%", {}, "50%", 0},
      {"%-08", {}, "%-08", 0},
      {"%*", {3}, "%*", 1},  // the width's value was taken before the end was seen
      {"%\xC0x", {}, "%\xC0x", 0},
  };
  for (const auto& c : cases) {
    FakeArgs args(c.words);
    EXPECT_EQ(format8(c.format, args), c.expected) << c.format;
    EXPECT_EQ(args.used(), c.used) << c.format;
  }
}

TEST(Format, HugeFieldsAreCapped) {
  // The words are a value, then a width and value, then another width and value; the first width
  // is written in the format itself.
  FakeArgs args({1, 0x7FFFFFFF, 2, 0x80000000, 3});
  const std::string out = format8("%99999999999d|%*d|%*d", args);
  // Three fields at the cap and the two bars between them.
  EXPECT_EQ(out.size(), 3 * size_t{kMaxField} + 2);
  EXPECT_EQ(out.substr(kMaxField - 2, 3), " 1|");
  // The second field starts at kMaxField + 1 and its bar is at 2 * kMaxField + 1, so the third
  // starts here. Negating INT_MIN does not fit in an int, which makes it the awkward width.
  EXPECT_EQ(out[2 * kMaxField + 2], '3');  // INT_MIN as a width: left-justified at the cap
  EXPECT_EQ(out.back(), ' ');
  FakeArgs precision({5});
  // A precision is capped as well, here filling the field with leading zeros.
  EXPECT_EQ(format8("%.99999999d", precision).size(), size_t{kMaxField});
}

}  // namespace
}  // namespace fw
