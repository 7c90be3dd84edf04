// Trace records: texts from guest memory, any bytes and any 16-bit units, must read exactly as
// the JSON library writes the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/logic/text_units.h"
#include "firmware/monitor/json.h"
#include "firmware/monitor/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | data[i + 1] << 8));

  fw::Trace trace;
  std::string line;
  trace.addLineSink(fw::kAllTraceKinds, [&](const fw::TraceLine& record) { line = record.text; });
  trace.emit(size, fw::TraceKind::Call, [&](fw::TraceRecord& r) { r.field("text", bytes).key("units").text(units); });
  std::string traced = fw::unitsToUtf8(std::u16string_view(units).substr(0, 200)) + (units.size() > 200 ? "\u2026" : "");
  fw::Json expected = {{"t", size}, {"kind", "call"}, {"text", bytes}, {"units", traced}};
  if (line != expected.dump(-1, ' ', false, fw::Json::error_handler_t::replace)) __builtin_trap();
  return 0;
}
