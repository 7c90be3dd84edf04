// The documents the stub hands gdb on request (qXfer): the target's registers, the loaded
// images, what memory is mapped.
#pragma once
#include <string>
#include <vector>

#include "core/phone_core.h"

namespace phonesim::gdb {

extern const char* const kTargetXml;
// Every loaded module image, with the address its first segment was loaded at.
std::string libraryList(const std::vector<core::ModuleView>& modules);
// Every mapped region: ROM (code gdb must not write) as rom, the rest as ram.
std::string memoryMap(const std::vector<core::PhoneCore::Region>& regions);
// The part [offset, offset + length) of a document, as a qXfer reply ("m..." or "l...").
std::string documentPart(const std::string& document, size_t offset, size_t length);

}  // namespace phonesim::gdb
