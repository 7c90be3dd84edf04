// Files in folder 22: open, read, write, close, stat. Handles belong to the module that opened them.
#include "firmware/services/service_signatures.h"
#include "firmware/logic/text_units.h"

namespace fw::services {
namespace {

constexpr size_t kPathMax = 512;
// What one module may do to folder 22: files open at once, and bytes its writes add to files.
constexpr size_t kOpenFilesPerModule = 16;
constexpr uint64_t kFileBytesPerModule = 16 << 20;

void traceFile(ServiceCall& c, const char* op, const std::string& path, int64_t bytes) {
  c.phone.trace().emit(c.phone.now(), TraceKind::File,
                       [&](TraceRecord& r) { r.field("op", op).field("path", path).field("bytes", bytes); });
}

std::string phonePath(const std::u16string& dir, const std::u16string& name) {
  return unitsToUtf8(dir) + "/" + unitsToUtf8(name);
}

}  // namespace

// (folder, name, flags, mode, 0): the mode and the last argument change nothing.
uint32_t FileOpen(ServiceCall& c, arg::Text16 folder, arg::Text16 file, int32_t flags, int32_t, int32_t) {
  std::u16string dir = folder.read(kPathMax), name = file.read(kPathMax);
  bool full = c.phone.files().ownedBy(c.caller).size() >= kOpenFilesPerModule;
  int handle = full ? -1 : c.phone.files().open(dir, name, uint32_t(flags), c.caller);
  traceFile(c, "open", phonePath(dir, name), handle);
  return uint32_t(handle);
}

uint32_t FileClose(ServiceCall& c, int32_t handle) {
  std::string path = c.phone.files().describe(handle);
  // Reads, writes and closes go only through the caller's own handles.
  int result = c.phone.files().owns(c.caller, handle) ? c.phone.files().close(handle) : -1;
  traceFile(c, "close", path, 0);
  return uint32_t(result);
}

// Reads into a host buffer first, one byte more than the room when the count allows: what the
// file gives must then fit where the caller may write.
uint32_t FileRead(ServiceCall& c, int32_t handle, arg::Buffer buffer, int32_t count) {
  uint32_t wanted = uint32_t(count);
  if (wanted) buffer.nonNull();
  std::vector<uint8_t> bytes(std::min<uint64_t>(wanted, uint64_t(buffer.room()) + 1));
  c.charge(bytes.size());
  int got = c.phone.files().owns(c.caller, handle) ? c.phone.files().read(handle, bytes.data(), uint32_t(bytes.size())) : -1;
  if (got > 0) buffer.write(0, bytes.data(), uint32_t(got));
  traceFile(c, "read", c.phone.files().describe(handle), got);
  return uint32_t(got);
}

uint32_t FileWrite(ServiceCall& c, int32_t handle, arg::Pointer buffer, int32_t count) {
  uint32_t length = uint32_t(count);
  const uint8_t* bytes = length ? c.memory().span(buffer.nonNull(), length) : nullptr;
  c.charge(length);
  Module* module = c.phone.modules().find(c.caller);
  uint64_t growth = module ? kFileBytesPerModule - std::min(module->fileGrowth, kFileBytesPerModule) : UINT64_MAX;
  int put = c.phone.files().owns(c.caller, handle) ? c.phone.files().write(handle, bytes, length, &growth) : -1;
  if (put >= 0 && module) module->fileGrowth += growth;
  traceFile(c, "write", c.phone.files().describe(handle), put);
  return uint32_t(put);
}

uint32_t FileStat(ServiceCall& c, arg::Text16 folder, arg::Text16 file, arg::Buffer record) {
  auto size = c.phone.files().size(folder.read(kPathMax), file.read(kPathMax));
  if (!size) return uint32_t(-1);
  if (!record.null()) {
    record.fill(0, 16);
    record.write32(8, uint32_t(*size));
  }
  return 0;
}

}  // namespace fw::services
