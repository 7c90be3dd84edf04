// The phone's reference tables, and what a module image holds.
#include <cstdio>
#include <iostream>

#include "core/phone_core.h"
#include "emulator/loader.h"
#include "firmware/display/display.h"
#include "firmware/logic/hex.h"
#include "firmware/services/registry.h"

namespace core {
namespace {

// A linear search of the named constants by index. An index the table lacks still gives text,
// "unknown" and the hex number, so printing an image's list never stops at it.
std::string constantAt(uint32_t index) {
  for (auto& c : fw::namedConstants())
    if (c.index == index) return c.name;
  return "unknown " + fw::hex(index);
}

// Searches as constantAt does, but an index without a name comes back as bare hex, since it is
// printed inside a "name->handler" pair.
std::string pageEventAt(uint32_t index) {
  for (auto& c : fw::pageEvents())
    if (c.index == index) return c.name;
  return fw::hex(index);
}

}  // namespace

// The file is read and inspected before the first write, so an image refused there leaves out
// untouched and puts only its message on stderr. Only emu::LoadError is turned into false; another
// exception passes to the caller.
bool printImageInfo(const std::string& path, std::ostream& out) {
  try {
    auto file = emu::readFile(path);
    emu::ImageInfo info = emu::inspect(file);
    fw::Registry registry;
    out << path << "\n"
        << "  image size     " << info.size << " bytes (file " << file.size() << " bytes)\n"
        << "  entry (main)   " << fw::hex(info.entry) << "\n"
        << "  relocations    " << info.relocations << " (all R_ARM_RELATIVE)\n"
        << "  symbols        " << info.symbols.size() << "\n"
        << "  named constants (" << info.constants.size() << "):";
    for (uint32_t index : info.constants) out << " " << constantAt(index);
    out << "\n  page events (" << info.pageEvents.size() << " pairs):";
    // A pair whose handler is 0 is printed as end(index) instead of an event with its handler.
    for (auto& e : info.pageEvents)
      out << " " << (e.handler ? pageEventAt(e.index) + "->" + fw::hex(e.handler) : "end(" + fw::hex(e.index) + ")");
    out << "\n  services it calls:";
    for (uint32_t number : info.services) {
      // Bit 15 marks a query for a service's address and is no part of its number: 0x8012 is
      // looked up as 0x012 and printed with "address of".
      auto* s = registry.find(number & 0x7FFF);
      out << "\n    " << fw::hex(number, 4) << "  " << (number & 0x8000 ? "address of " : "")
          << (s ? s->name : "unknown service");
    }
    out << "\n";
    return true;
  } catch (const emu::LoadError& e) {
    std::cerr << path << ": " << e.what() << "\n";
    return false;
  }
}

void printFonts(std::ostream& out) {
  // Both tables are indexed directly by the family and style of the decoded font, so a new family
  // or style needs its entry here.
  static const char* families[] = {"", "DejaVu Sans", "DejaVu Sans Mono Bold", "DejaVu Sans (icons)"};
  static const char* styles[] = {"regular", "bold", "oblique", "bold oblique"};
  for (auto& c : fw::namedConstants()) {
    if (!std::string_view(c.name).starts_with("FONT_")) continue;
    // A code that gives no font still gets its line, with "?" for family and style and 0 px.
    auto font = fw::display::fontFromCode(c.value);
    char line[128];
    std::snprintf(line, sizeof line, "%-26s 0x%04X  %s %s %d px", c.name, c.value,
                  font ? families[font->family] : "?", font ? styles[font->style] : "?",
                  font ? font->pixels : 0);
    out << line << "\n";
  }
}

void printIcons(std::ostream& out) {
  for (auto& icon : fw::display::iconTable()) {
    char line[96];
    // The second column is the icon number with 0x78000000 set over it: number 0x05 prints as
    // 0x78000005.
    std::snprintf(line, sizeof line, "0x%02X  0x%08X  %s", icon.number, 0x78000000u | icon.number, icon.name);
    out << line << "\n";
  }
}

namespace {

// "MemAlloc(number) -> pointer"; a data entry says how it is reached.
std::string signature(const fw::ServiceInfo& s) {
  // A data entry has no parameters to list. The address query is its number with bit 15 set, the
  // bit printImageInfo masks off: 0x012 is shown as 0x8012.
  if (s.data) return std::string(s.name) + ": data word, address query " + fw::hex(0x8000 | s.number);
  std::string text = std::string(s.name) + "(";
  for (size_t i = 0; i < s.params.size(); i++) text += std::string(i ? ", " : "") + fw::kindName(s.params[i]);
  if (s.variadic) text += ", ...";
  return text + ") -> " + fw::kindName(s.result);
}

}  // namespace

void printServices(std::ostream& out, bool markdown) {
  fw::Registry registry;
  // Only the Markdown form has a heading; its three columns must match the cells written for each
  // service below.
  if (markdown) out << "| number | service, parameters and result | what it does |\n|---|---|---|\n";
  for (auto& s : registry.all()) {
    if (markdown) out << "| " << fw::hex(s.number, 3) << " | `" << signature(s) << "` | " << s.description << " |\n";
    else out << fw::hex(s.number, 3) << "  " << signature(s) << " — " << s.description << "\n";
  }
}

}  // namespace core
