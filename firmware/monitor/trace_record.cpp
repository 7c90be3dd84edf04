#include "firmware/monitor/json.h"
#include "firmware/monitor/trace_record.h"

#include <algorithm>
#include <array>

#include "firmware/logic/hex.h"
#include "firmware/monitor/trace.h"

namespace fw {
namespace {

const char kHexLower[] = "0123456789abcdef";

// The bytes a JSON string takes as they are: no control character, quote or backslash, no
// byte of a multi-byte sequence.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; c++) plain[size_t(c)] = c != '"' && c != '\\';
  return plain;
}();

bool plain(unsigned char c) { return kPlain[c]; }

// Whether all eight bytes of a word are plain: none below 0x20, none from 0x80, no quote and no
// backslash (each test finds a byte of the word exactly).
bool plain8(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  uint64_t below = (bytes - kOnes * 0x20) & ~bytes & kHighs;
  return !(below | (bytes & kHighs) | hasZero(bytes ^ (kOnes * '"')) | hasZero(bytes ^ (kOnes * '\\')));
}

// Writes an ASCII character that is not plain; p has room for six bytes.
char* escape(char* p, unsigned char c) {
  char named = 0;
  switch (c) {
    case '"': named = '"'; break;
    case '\\': named = '\\'; break;
    case '\b': named = 'b'; break;
    case '\t': named = 't'; break;
    case '\n': named = 'n'; break;
    case '\f': named = 'f'; break;
    case '\r': named = 'r'; break;
    default: break;
  }
  if (named) {
    *p++ = '\\';
    *p++ = named;
  } else if (c >= 0x20) {
    *p++ = char(c);
  } else {
    const char bytes[] = {'\\', 'u', '0', '0', kHexLower[c >> 4], kHexLower[c & 15]};
    std::memcpy(p, bytes, sizeof bytes);
    p += sizeof bytes;
  }
  return p;
}

// The length of the well-formed UTF-8 sequence at text[i] (overlong forms, surrogates and code
// points past U+10FFFF are not), or 0.
size_t sequenceLength(std::string_view text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; k++)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

// Writes text quoted and escaped at p, which has room for 2 + 6 * text.size() bytes; nullptr
// when text is not valid UTF-8.
char* quote(char* p, std::string_view text) {
  *p++ = '"';
  // Most texts are plain all through: found eight bytes at a time, then copied at once.
  size_t run = 0;
  for (uint64_t word; run + 8 <= text.size() && (std::memcpy(&word, text.data() + run, 8), plain8(word));) run += 8;
  while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) run++;
  std::memcpy(p, text.data(), run);
  p += run;
  for (size_t i = run; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (plain(c)) {
      *p++ = char(c);
      i++;
    } else if (c < 0x80) {
      p = escape(p, c);
      i++;
    } else if (size_t length = sequenceLength(text, i)) {
      std::memcpy(p, text.data() + i, length);
      p += length;
      i += length;
    } else {
      return nullptr;
    }
  }
  *p++ = '"';
  return p;
}

// Writes the code point (at most U+FFFF) as a JSON string's character; p has room for six.
char* putCodePoint(char* p, uint32_t c) {
  if (c < 0x80) {
    if (plain(static_cast<unsigned char>(c))) *p++ = char(c);
    else p = escape(p, static_cast<unsigned char>(c));
  } else if (c < 0x800) {
    *p++ = char(0xC0 | c >> 6);
    *p++ = char(0x80 | (c & 0x3F));
  } else {
    *p++ = char(0xE0 | c >> 12);
    *p++ = char(0x80 | (c >> 6 & 0x3F));
    *p++ = char(0x80 | (c & 0x3F));
  }
  return p;
}

}  // namespace

void TraceBuffer::grow(size_t extra) {
  size_t wanted = std::max({size + extra, 2 * capacity, size_t(256)});
  auto larger = std::make_unique<char[]>(wanted);
  if (size) std::memcpy(larger.get(), bytes.get(), size);
  bytes = std::move(larger);
  capacity = wanted;
}

TraceRecord::TraceRecord(Trace& trace, uint64_t now, TraceKind kind)
    : trace_(trace), kind_(kind), out_(trace.open()) {
  std::string_view name = traceKindName(kind);
  char* p = room(40 + name.size());
  std::memcpy(p, "{\"t\":", 5);
  p = std::to_chars(p + 5, p + 25, now).ptr;
  std::memcpy(p, ",\"kind\":\"", 9);
  std::memcpy(p + 9, name.data(), name.size());
  p += 9 + name.size();
  *p++ = '"';
  out_.size = size_t(p - out_.bytes.get());
  comma_ = true;
}

TraceRecord::~TraceRecord() { trace_.close(); }

void TraceRecord::finish() {
  close('}');
  trace_.deliver(kind_, out_.text());
}

TraceRecord& TraceRecord::value(std::string_view text) {
  char* start = room(2 + 6 * text.size());
  char* p = start + (comma_ ? 1 : 0);
  if (comma_) *start = ',';
  if (char* end = quote(p, text)) {
    out_.size = size_t(end - out_.bytes.get());
    comma_ = true;
    return *this;
  }
  // Rare: what is not UTF-8 is replaced as the JSON library replaces it.
  return value(Json(std::string(text)));
}

TraceRecord& TraceRecord::value(const Json& json) {
  return raw(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

TraceRecord& TraceRecord::hex(uint32_t number) {
  char text[] = {'"', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, '"'};
  writeHex(text + 3, number, 8);
  return raw(std::string_view(text, sizeof text));
}

template <class Units>
void TraceRecord::writeUnits(const Units& units, size_t count) {
  size_t shown = std::min(count, kTraceTextLimit);
  char* p = room(2 + 6 * shown + 3);
  if (comma_) *p++ = ',';
  *p++ = '"';
  for (size_t i = 0; i < shown; i++) {
    uint32_t unit = uint16_t(units[i]);
    if (unit < 0x80 && plain(static_cast<unsigned char>(unit))) *p++ = char(unit);
    else p = putCodePoint(p, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  if (count > kTraceTextLimit) p = putCodePoint(p, 0x2026);  // …
  *p++ = '"';
  out_.size = size_t(p - out_.bytes.get());
  comma_ = true;
}

TraceRecord& TraceRecord::text(std::u16string_view units) {
  writeUnits(units, units.size());
  return *this;
}

TraceRecord& TraceRecord::text(std::span<const uint32_t> units) {
  writeUnits(units, units.size());
  return *this;
}

}  // namespace fw
