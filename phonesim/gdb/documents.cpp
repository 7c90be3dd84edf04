/*
 * Writes the XML documents gdb asks for and cuts them into reply-sized parts. The register
 * description is fixed text, while libraryList and memoryMap build theirs from the phone's current
 * modules and regions. Each is meant to pass through documentPart, which gdb calls on with rising
 * offsets until a part is marked as the last.
 */
#include "phonesim/gdb/documents.h"

#include <cstdio>
#include <filesystem>

namespace phonesim::gdb {
namespace {

// Works character by character, so the & of an entity just added is not escaped again.
std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

// Registers are numbered in the order listed, r0 as 0 to pc as 15. cpsr would follow as 16, so its
// number 25 is given outright; code that exchanges registers by number must agree.
const char* const kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <osabi>none</osabi>
  <feature name="org.gnu.gdb.arm.core">
    <reg name="r0" bitsize="32"/><reg name="r1" bitsize="32"/><reg name="r2" bitsize="32"/>
    <reg name="r3" bitsize="32"/><reg name="r4" bitsize="32"/><reg name="r5" bitsize="32"/>
    <reg name="r6" bitsize="32"/><reg name="r7" bitsize="32"/><reg name="r8" bitsize="32"/>
    <reg name="r9" bitsize="32"/><reg name="r10" bitsize="32"/><reg name="r11" bitsize="32"/>
    <reg name="r12" bitsize="32"/><reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="lr" bitsize="32"/><reg name="pc" bitsize="32" type="code_ptr"/>
    <reg name="cpsr" bitsize="32" regnum="25"/>
  </feature>
</target>
)";

std::string libraryList(const std::vector<core::ModuleView>& modules) {
  std::string out = "<library-list>";
  for (const core::ModuleView& module : modules) {
    std::error_code error;
    // gdb may run in another folder, where a relative path would not lead to the image. If the
    // path cannot be made absolute, it is passed as it stands.
    auto path = std::filesystem::absolute(module.path, error);
    out += "<library name=\"" + xmlEscaped(error ? module.path : path.string()) + "\"><segment address=\"" +
           hex(module.base) + "\"/></library>";
  }
  return out + "</library-list>";
}

std::string memoryMap(const std::vector<core::PhoneCore::Region>& regions) {
  std::string out = "<?xml version=\"1.0\"?>\n<!DOCTYPE memory-map SYSTEM \"gdb-memory-map.dtd\">\n<memory-map>\n";
  for (const auto& region : regions)
    out += std::string("  <memory type=\"") + (region.writable ? "ram" : "rom") + "\" start=\"" + hex(region.base) +
           "\" length=\"" + hex(region.size) + "\"/>\n";
  return out + "</memory-map>\n";
}

// For a document of 10 bytes read 4 at a time, offsets 0 and 4 give "m" with 4 bytes and offset 8
// gives "l" with the last 2. An offset at or past the end gives a bare "l".
std::string documentPart(const std::string& document, size_t offset, size_t length) {
  if (offset >= document.size()) return "l";
  std::string chunk = document.substr(offset, length);
  return (offset + chunk.size() >= document.size() ? "l" : "m") + chunk;
}

}  // namespace phonesim::gdb
