// Files in folder 22: open, read, write, close, stat. Handles belong to the module that opened them.
#include "firmware/service_call.h"
#include "firmware/logic/text_units.h"

namespace fw {
namespace {

void traceFile(ServiceCall& c, const char* op, const std::string& path, int64_t bytes) {
  // Testing enabled first avoids reading the time and building the field list when tracing is off.
  if (c.phone.trace().enabled())
    c.phone.trace().emit(c.phone.now(), "file", {{"op", op}, {"path", path}, {"bytes", bytes}});
}

std::string phonePath(const std::u16string& dir, const std::u16string& name) {
  return unitsToUtf8(dir) + "/" + unitsToUtf8(name);
}

}  // namespace

void registerFileServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("FileOpen", [](ServiceCall& c) -> uint32_t {
    std::u16string dir = c.text16(0, 512), name = c.text16(1, 512);
    // The result is traced and returned as it is, so a failed open also leaves a trace line.
    int handle = c.phone.files().open(dir, name, c.arg(2), c.caller);
    traceFile(c, "open", phonePath(dir, name), handle);
    return uint32_t(handle);
  });
  r.bind("FileClose", [](ServiceCall& c) -> uint32_t {
    int handle = c.sarg(0);
    // The path is taken before close, while the handle can still be described, because the trace
    // line is written afterwards.
    std::string path = c.phone.files().describe(handle);
    int result = c.phone.files().close(handle);
    traceFile(c, "close", path, 0);
    return uint32_t(result);
  });
  r.bind("FileRead", [](ServiceCall& c) -> uint32_t {
    int handle = c.sarg(0);
    uint32_t count = c.arg(2);
    // A count of 0 skips the pointer altogether, so a null buffer is accepted then. Otherwise the
    // file is read straight into guest memory, with no copy in between.
    uint8_t* buffer = count ? c.memory().span(c.pointer(1), count) : nullptr;
    int got = c.phone.files().read(handle, buffer, count);
    traceFile(c, "read", c.phone.files().describe(handle), got);
    return uint32_t(got);
  });
  r.bind("FileWrite", [](ServiceCall& c) -> uint32_t {
    int handle = c.sarg(0);
    uint32_t count = c.arg(2);
    const uint8_t* buffer = count ? c.memory().span(c.pointer(1), count) : nullptr;
    int put = c.phone.files().write(handle, buffer, count);
    traceFile(c, "write", c.phone.files().describe(handle), put);
    return uint32_t(put);
  });
  r.bind("FileStat", [](ServiceCall& c) -> uint32_t {
    auto size = c.phone.files().size(c.text16(0, 512), c.text16(1, 512));
    if (!size) return uint32_t(-1);
    // The record is optional: with a null address the service only tells whether the file exists,
    // by 0 or 0xFFFFFFFF.
    if (uint32_t record = c.arg(2)) {
      // The fill must come before the size is written, or it would erase it. For a file of 300
      // bytes, the word at offset 8 holds 300 and the other 12 bytes are 0.
      c.memory().fill(record, 0, 16);
      c.memory().write32(record + 8, uint32_t(*size));
    }
    return 0;
  });
}

}  // namespace fw
