// Trace records are written as text straight away; they must read, byte for byte, as the JSON
// library writes the same record, which is what the trace files and the page were made of.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "firmware/logic/text_units.h"
#include "firmware/monitor/json.h"
#include "firmware/monitor/trace.h"
#include "firmware/monitor/trace_file.h"

namespace {

std::string dumped(const fw::Json& record) { return record.dump(-1, ' ', false, fw::Json::error_handler_t::replace); }

// The line of a record of kind call at time 7 whose fields fill() writes.
template <class Fill>
std::string line(Fill fill) {
  fw::Trace trace;
  std::string text;
  trace.addLineSink(fw::kAllTraceKinds, [&](const fw::TraceLine& l) { text = l.text; });
  trace.emit(7, fw::TraceKind::Call, fill);
  return text;
}

std::string lineWith(std::string_view s) {
  return line([&](fw::TraceRecord& r) { r.field("s", s); });
}

// Each unit as the code point of its value, the first 200 and an ellipsis for a longer text.
std::string unitsAsTraced(const std::u16string& units) {
  if (units.size() <= 200) return fw::unitsToUtf8(units);
  return fw::unitsToUtf8(std::u16string_view(units).substr(0, 200)) + "\u2026";
}

std::string expectedWith(const fw::Json& value) {
  return dumped(fw::Json{{"t", 7}, {"kind", "call"}, {"s", value}});
}

TEST(TraceRecordTest, StringsAreEscapedAndReplacedAsTheJsonLibraryDoes) {
  const std::vector<std::string> cases = {
      "",
      "Buzzlet",
      "quote \" backslash \\ slash /",
      std::string("\0\x01\x1f\x7f", 4),
      "\b\f\n\r\t",
      "Ñ÷åò Счет €",            // two- and three-byte sequences
      "\xF0\x9F\x98\x80 emoji",  // four bytes
      "\x80 lone continuation",
      "\xC0\x80 overlong",
      "\xE0\x80\x80 overlong",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 past U+10FFFF",
      "\xF5\x80\x80\x80",
      "cut at the end \xE2\x82",
      "\xC3",
      "two \xFF bad \xFE bytes \xC3\xA9 and a good one",
  };
  for (const std::string& s : cases) EXPECT_EQ(lineWith(s), expectedWith(s)) << fw::Json(s).dump(-1, ' ', true, fw::Json::error_handler_t::replace);

  // Every string of one or two bytes, and three- and four-byte ones around each boundary of a
  // lead byte's range.
  for (int a = 0; a < 256; a++) {
    std::string one(1, char(a));
    ASSERT_EQ(lineWith(one), expectedWith(one)) << a;
    for (int b = 0; b < 256; b++) {
      std::string two{char(a), char(b)};
      ASSERT_EQ(lineWith(two), expectedWith(two)) << a << " " << b;
    }
  }
  for (int lead : {0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5})
    for (int second = 0; second < 256; second++)
      for (int third : {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xE0}) {
        std::string three{char(lead), char(second), char(third)};
        ASSERT_EQ(lineWith(three), expectedWith(three)) << lead << " " << second << " " << third;
        std::string four = three + "\x80";
        ASSERT_EQ(lineWith(four), expectedWith(four)) << lead << " " << second << " " << third;
      }
}

TEST(TraceRecordTest, UnitsReadAsTheirCodesCutAfterTwoHundred) {
  std::u16string high;
  for (char16_t unit = 0x80; unit <= 0xFF; unit++) high += unit;
  const std::vector<std::u16string> cases = {
      u"",
      u"09:05:26",
      u"line\nbreak \"quoted\" \\",
      std::u16string{0x01, 0x1F, 0x7F},
      high,
      u"Счет €",
      std::u16string{0xD800, u'a', 0xDFFF, 0xFFFF},
      std::u16string(200, u'x'),
      std::u16string(201, u'x'),
      std::u16string(199, u'x') + u"Щй",
  };
  for (const std::u16string& units : cases)
    EXPECT_EQ(line([&](fw::TraceRecord& r) { r.key("s").text(units); }), expectedWith(unitsAsTraced(units)));

  // A text's stored words: the low 16 bits are the unit.
  std::vector<uint32_t> words = {0x10041, 0x0444, 0x78000020};
  EXPECT_EQ(line([&](fw::TraceRecord& r) { r.key("s").text(words); }),
            expectedWith(unitsAsTraced(std::u16string{0x41, 0x444, 0x20})));
}

TEST(TraceRecordTest, NumbersNestingAndValuesTakenBack) {
  std::string text = line([](fw::TraceRecord& r) {
    r.field("min", std::numeric_limits<int64_t>::min()).field("max", std::numeric_limits<uint64_t>::max());
    r.field("neg", -5).field("u16", uint16_t(65535)).field("yes", true).field("no", false).field("none", nullptr);
    r.key("color").hex(0xFF00A0B1u);
    r.key("args").openArray().value(1u).openArray().closeArray().openObject().field("r0", "x").closeObject();
    auto mark = r.mark();
    r.value("half-decoded").openArray().value(3);
    r.rewind(mark);
    r.value(301990980u).closeArray();
    r.field("json", fw::Json{{"a", fw::Json::array({1, "b"})}});
  });
  fw::Json expected = {{"t", 7},
                       {"kind", "call"},
                       {"min", std::numeric_limits<int64_t>::min()},
                       {"max", std::numeric_limits<uint64_t>::max()},
                       {"neg", -5},
                       {"u16", 65535},
                       {"yes", true},
                       {"no", false},
                       {"none", nullptr},
                       {"color", "0xFF00A0B1"},
                       {"args", fw::Json::array({1, fw::Json::array(), {{"r0", "x"}}, 301990980u})},
                       {"json", {{"a", fw::Json::array({1, "b"})}}}};
  EXPECT_EQ(text, dumped(expected));
}

// A service call's record stays open while the guest code it runs makes calls of its own: those
// come out first, whole, and a record whose call faulted never comes out.
TEST(TraceRecordTest, RecordsOpenWithinOthersAndUnfinishedOnesAreDropped) {
  fw::Trace trace;
  std::vector<std::string> lines;
  std::vector<fw::Json> levels;
  trace.addLineSink(fw::traceKinds({fw::TraceKind::Call}), [&](const fw::TraceLine& l) { lines.emplace_back(l.text); });
  trace.addSink(fw::traceKinds({fw::TraceKind::Hw}), [&](const fw::Json& record) { levels.push_back(record); });
  EXPECT_TRUE(trace.wants(fw::TraceKind::Call));
  EXPECT_FALSE(trace.wants(fw::TraceKind::Draw));

  {
    fw::TraceRecord outer(trace, 5, fw::TraceKind::Call);
    outer.field("svc", "FindBookBy").key("args").openArray().value(1u).closeArray();
    trace.emit(5, fw::TraceKind::Call, [](fw::TraceRecord& r) { r.field("svc", "StrCompare"); });
    {
      fw::TraceRecord faulted(trace, 5, fw::TraceKind::Call);
      faulted.field("svc", "MemFree").key("args").openArray().value(std::string(5000, 'x'));
    }
    trace.emit(5, fw::TraceKind::Hw, [](fw::TraceRecord& r) { r.field("device", "torch").field("level", 40); });
    trace.emit(5, fw::TraceKind::Draw, [](fw::TraceRecord&) { ADD_FAILURE() << "no sink wants draw records"; });
    outer.field("ret", 0u);
    outer.finish();
  }
  trace.emit(6, fw::TraceKind::Call, [](fw::TraceRecord& r) { r.field("svc", "TimerStop"); });

  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"t":5,"kind":"call","svc":"StrCompare"})",
                       R"({"t":5,"kind":"call","svc":"FindBookBy","args":[1],"ret":0})",
                       R"({"t":6,"kind":"call","svc":"TimerStop"})",
                   }));
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0], (fw::Json{{"t", 5}, {"kind", "hw"}, {"device", "torch"}, {"level", 40}}));
}

}  // namespace

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run ended by --timeout leaves at once: what the trace file holds by then must reach the disk.
TEST(TraceFileTest, WhatOpenFilesHoldReachesTheDiskOnFlushAllAndAtClose) {
  std::string path = ::testing::TempDir() + "trace_file_test.jsonl";
  {
    fw::TraceFile file(path);
    file.write(R"({"t":1})");
    file.write(R"({"t":2})");
    EXPECT_EQ(fileText(path), "") << "records are written in blocks";
    fw::TraceFile::flushAll();
    EXPECT_EQ(fileText(path), "{\"t\":1}\n{\"t\":2}\n");
    file.write(R"({"t":3})");
  }
  EXPECT_EQ(fileText(path), "{\"t\":1}\n{\"t\":2}\n{\"t\":3}\n");
  fw::TraceFile::flushAll();  // a closed file is no longer among the open ones
  std::remove(path.c_str());
}

// A trace file stays within its limit: the record that would pass it and all after it are left
// out, and one last record at that record's time says so.
TEST(TraceFileTest, AFileAtItsLimitEndsWithACutRecord) {
  std::string path = ::testing::TempDir() + "trace_limit_test.jsonl";
  const std::string record = R"({"t":)";
  {
    fw::TraceFile file(path, fw::TraceFile::kMinLimit);
    for (int t = 0; t < 1000; t++) file.write(record + std::to_string(t) + R"(,"kind":"hw","pad":"0123456789"})");
    EXPECT_TRUE(file.cut());
  }
  std::string text = fileText(path);
  EXPECT_LE(text.size(), fw::TraceFile::kMinLimit);
  EXPECT_GT(text.size(), fw::TraceFile::kMinLimit - 300) << "the limit is used, not left far short";
  size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
  fw::Json last = fw::Json::parse(text.substr(lastStart));
  EXPECT_EQ(last["kind"], "cut");
  EXPECT_EQ(last["limit"], fw::TraceFile::kMinLimit);
  size_t beforeStart = text.rfind('\n', lastStart - 2) + 1;
  fw::Json before = fw::Json::parse(text.substr(beforeStart, lastStart - beforeStart));
  EXPECT_EQ(last["t"], before["t"].get<uint64_t>() + 1) << "the cut is at the first record left out";
  std::remove(path.c_str());
}

}  // namespace
