// The service registry: every service of runtime/services.def with its description, its parameter
// kinds and the implementation generated for it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fw {

enum class ParamKind { Number, Text8, Text16, TextId, Pointer, Buffer, Callback };

struct ServiceCall;
using ServiceFn = std::function<uint32_t(ServiceCall&)>;

struct ServiceInfo {
  uint32_t number;
  const char* name;
  const char* description;
  ParamKind result;
  std::vector<ParamKind> params;
  bool variadic = false;
  bool data = false;   // a data entry: its address query answers a word, it cannot be called
  ServiceFn impl;      // decodes the arguments by kind and calls the implementation
};

class Registry {
 public:
  static constexpr uint32_t kMaxNumber = 0x800;

  Registry();
  const ServiceInfo* find(uint32_t number) const;
  const ServiceInfo* find(std::string_view name) const;
  // Puts another implementation in place of a service's; throws std::logic_error for a name not
  // in the list. Tests use it to stand in for the phone.
  void bind(std::string_view name, ServiceFn impl);
  std::span<const ServiceInfo> all() const { return services_; }

 private:
  std::vector<ServiceInfo> services_;
  std::array<int16_t, kMaxNumber> byNumber_{};
};

const char* kindName(ParamKind kind);

}  // namespace fw
