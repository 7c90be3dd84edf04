// What a service implementation sees of the call: its arguments, the calling module, the phone.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "firmware/phone.h"

namespace fw {

struct ServiceCall {
  Phone& phone;
  const ServiceInfo& service;
  ModuleId caller;

  uint32_t arg(unsigned index) const { return phone.cpu().arg(index); }
  int32_t sarg(unsigned index) const { return int32_t(arg(index)); }
  emu::GuestMemory& memory() const { return phone.memory(); }
  std::string text8(unsigned index, size_t max = 0x10000) const;
  std::u16string text16(unsigned index, size_t max = 0x10000) const;
  // A guest pointer argument that must not be null; throws a fault of the caller otherwise.
  uint32_t pointer(unsigned index) const;
};

// A service refused its arguments: a fault of the calling module with this reason.
struct ServiceFault : std::runtime_error {
  explicit ServiceFault(const std::string& reason, std::optional<uint32_t> at = std::nullopt)
      : std::runtime_error(reason), address(at) {}
  std::optional<uint32_t> address;  // the guest address at fault, when not the call itself
};

// Each group binds its implementations into the registry.
void registerMemoryServices(Phone& phone);
void registerTextServices(Phone& phone);
void registerStringServices(Phone& phone);
void registerHookServices(Phone& phone);
void registerTimerServices(Phone& phone);
void registerBookServices(Phone& phone);
void registerFileServices(Phone& phone);
void registerHardwareServices(Phone& phone);
void registerBoxServices(Phone& phone);

}  // namespace fw
