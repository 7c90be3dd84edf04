// Files in folder 22: open, read, write, close, stat. Handles belong to the module that opened them.
#include <algorithm>

#include "firmware/service_call.h"
#include "firmware/logic/text_units.h"

namespace fw {
namespace {

void traceFile(ServiceCall& c, const char* op, const std::string& path, int64_t bytes) {
  if (c.phone.trace().enabled())
    c.phone.trace().emit(c.phone.now(), "file", {{"op", op}, {"path", path}, {"bytes", bytes}});
}

// What one module may do to folder 22: files open at once, and bytes its writes add to files.
constexpr size_t kOpenFilesPerModule = 16;
constexpr uint64_t kFileBytesPerModule = 16 << 20;

std::string phonePath(const std::u16string& dir, const std::u16string& name) {
  return unitsToUtf8(dir) + "/" + unitsToUtf8(name);
}

}  // namespace

void registerFileServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("FileOpen", [](ServiceCall& c) -> uint32_t {
    std::u16string dir = c.text16(0, 512), name = c.text16(1, 512);
    bool full = c.phone.files().ownedBy(c.caller).size() >= kOpenFilesPerModule;
    int handle = full ? -1 : c.phone.files().open(dir, name, c.arg(2), c.caller);
    traceFile(c, "open", phonePath(dir, name), handle);
    return uint32_t(handle);
  });
  r.bind("FileClose", [](ServiceCall& c) -> uint32_t {
    int handle = c.sarg(0);
    std::string path = c.phone.files().describe(handle);
    int result = c.phone.files().owns(c.caller, handle) ? c.phone.files().close(handle) : -1;
    traceFile(c, "close", path, 0);
    return uint32_t(result);
  });
  r.bind("FileRead", [](ServiceCall& c) -> uint32_t {
    int handle = c.sarg(0);
    uint32_t count = c.arg(2);
    uint8_t* buffer = count ? c.memory().span(c.pointer(1), count) : nullptr;
    // Reads and writes go only through the caller's own handles.
    int got = c.phone.files().owns(c.caller, handle) ? c.phone.files().read(handle, buffer, count) : -1;
    traceFile(c, "read", c.phone.files().describe(handle), got);
    return uint32_t(got);
  });
  r.bind("FileWrite", [](ServiceCall& c) -> uint32_t {
    int handle = c.sarg(0);
    uint32_t count = c.arg(2);
    const uint8_t* buffer = count ? c.memory().span(c.pointer(1), count) : nullptr;
    Module* module = c.phone.modules().find(c.caller);
    uint64_t growth = module ? kFileBytesPerModule - std::min(module->fileGrowth, kFileBytesPerModule) : UINT64_MAX;
    int put = c.phone.files().owns(c.caller, handle) ? c.phone.files().write(handle, buffer, count, &growth) : -1;
    if (put >= 0 && module) module->fileGrowth += growth;
    traceFile(c, "write", c.phone.files().describe(handle), put);
    return uint32_t(put);
  });
  r.bind("FileStat", [](ServiceCall& c) -> uint32_t {
    auto size = c.phone.files().size(c.text16(0, 512), c.text16(1, 512));
    if (!size) return uint32_t(-1);
    if (uint32_t record = c.arg(2)) {
      c.memory().fill(record, 0, 16);
      c.memory().write32(record + 8, uint32_t(*size));
    }
    return 0;
  });
}

}  // namespace fw
