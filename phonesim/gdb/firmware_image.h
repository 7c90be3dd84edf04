// The firmware as gdb sees it: a small ELF executable of the ROM's code with a symbol for the
// return trap and for each service stub, unwinding rules for them, and an entry point (where gdb
// puts the return of a function it calls). The stub names it to gdb as the program it debugs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/phone_core.h"

namespace phonesim::gdb {

// Where gdb's calls of guest functions return to: a ROM word that nothing else runs.
constexpr uint32_t kFirmwareEntry = 0x10000100;

// The image's bytes; rom holds the ROM's code from the return trap on.
std::string firmwareImage(const std::string& rom);

// The image written to a file of its own in the temporary folder for as long as this lives.
class FirmwareFile {
 public:
  explicit FirmwareFile(core::PhoneCore& phone);
  ~FirmwareFile();
  FirmwareFile(const FirmwareFile&) = delete;
  FirmwareFile& operator=(const FirmwareFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace phonesim::gdb
