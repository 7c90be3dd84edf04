// One trace record, written straight as the JSON text of its line: {"t":…,"kind":"…",…}. The
// text goes into a buffer the trace keeps for the record's nesting depth and reuses, so a record
// allocates nothing once its buffer has grown to fit. Strings are escaped as the JSON library
// escapes them, so a record reads the same, byte for byte, as that library would write it.
#pragma once
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "firmware/monitor/json_fwd.h"
#include "firmware/monitor/trace_kinds.h"

namespace fw {

constexpr size_t kTraceTextLimit = 200;  // units of a text in a record; a longer one is cut and ends in …

class Trace;

// The growing text of one open record.
struct TraceBuffer {
  std::unique_ptr<char[]> bytes;
  size_t size = 0, capacity = 0;
  void grow(size_t extra);  // room for extra more bytes
  std::string_view text() const { return {bytes.get(), size}; }
};

class TraceRecord {
 public:
  // Opens a record of kind at time now. finish() hands it to the sinks that want the kind; a
  // record destroyed unfinished (its service call faulted) is dropped.
  TraceRecord(Trace& trace, uint64_t now, TraceKind kind);
  ~TraceRecord();
  TraceRecord(const TraceRecord&) = delete;
  TraceRecord& operator=(const TraceRecord&) = delete;

  // The next value is this field's. Names are plain ASCII, written as they are.
  TraceRecord& key(std::string_view name) {
    char* p = room(name.size() + 4);
    if (comma_) *p++ = ',';
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    out_.size = size_t(p - out_.bytes.get());
    comma_ = false;
    return *this;
  }

  template <std::integral T>
    requires(!std::same_as<T, bool>)
  TraceRecord& value(T number) {
    char* p = room(21);
    if (comma_) *p++ = ',';
    p = std::to_chars(p, p + 20, number).ptr;
    out_.size = size_t(p - out_.bytes.get());
    comma_ = true;
    return *this;
  }
  TraceRecord& value(bool flag) { return raw(flag ? std::string_view("true") : std::string_view("false")); }
  TraceRecord& value(std::nullptr_t) { return raw("null"); }
  TraceRecord& value(std::string_view text);
  TraceRecord& value(const char* text) { return value(std::string_view(text)); }
  TraceRecord& value(const std::string& text) { return value(std::string_view(text)); }
  TraceRecord& value(const Json& json);  // for the few records with nested fields
  TraceRecord& hex(uint32_t number);     // "0x0000ABCD", as hex32 writes it
  // Text units as the trace carries them: each unit as the character of its code (a surrogate
  // as U+FFFD), more than kTraceTextLimit cut and ending in …
  TraceRecord& text(std::u16string_view units);
  TraceRecord& text(std::span<const uint32_t> units);  // each word's low 16 bits

  template <class T>
  TraceRecord& field(std::string_view name, T&& v) {
    return key(name).value(std::forward<T>(v));
  }

  TraceRecord& openArray() { return open('['); }
  TraceRecord& closeArray() { return close(']'); }
  TraceRecord& openObject() { return open('{'); }
  TraceRecord& closeObject() { return close('}'); }

  // A place to come back to: a value whose decoding fails half-way is taken back and written
  // another way.
  struct Mark {
    size_t size;
    bool comma;
  };
  Mark mark() const { return {out_.size, comma_}; }
  void rewind(Mark mark) {
    out_.size = mark.size;
    comma_ = mark.comma;
  }

  void finish();

 private:
  // Room for n more bytes and a comma; where to write them.
  char* room(size_t n) {
    if (out_.capacity - out_.size < n + 1) out_.grow(n + 1);
    return out_.bytes.get() + out_.size;
  }
  TraceRecord& raw(std::string_view json) {
    char* p = room(json.size());
    if (comma_) *p++ = ',';
    std::memcpy(p, json.data(), json.size());
    out_.size = size_t(p + json.size() - out_.bytes.get());
    comma_ = true;
    return *this;
  }
  TraceRecord& open(char bracket) {
    char* p = room(1);
    if (comma_) *p++ = ',';
    *p++ = bracket;
    out_.size = size_t(p - out_.bytes.get());
    comma_ = false;
    return *this;
  }
  TraceRecord& close(char bracket) {
    *room(1) = bracket;
    out_.size++;
    comma_ = true;
    return *this;
  }
  template <class Units>
  void writeUnits(const Units& units, size_t count);

  Trace& trace_;
  TraceKind kind_;
  TraceBuffer& out_;
  bool comma_ = false;  // a value or field came before: the next one needs a comma
};

}  // namespace fw
