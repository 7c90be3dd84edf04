// The service registry: every service of runtime/services.def with its parameter kinds, and the
// implementations bound to it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fw {

enum class ParamKind { Number, Text8, Text16, TextId, Pointer, Callback };

struct ServiceCall;
using ServiceFn = std::function<uint32_t(ServiceCall&)>;

struct ServiceInfo {
  uint32_t number;
  const char* name;
  ParamKind result;
  std::vector<ParamKind> params;
  bool variadic = false;
  bool data = false;   // a data entry: its address query answers a word, it cannot be called
  ServiceFn impl;      // empty until bound
};

class Registry {
 public:
  static constexpr uint32_t kMaxNumber = 0x800;

  Registry();
  const ServiceInfo* find(uint32_t number) const;
  const ServiceInfo* find(std::string_view name) const;
  // Binds an implementation by name; throws std::logic_error for a name not in the list.
  void bind(std::string_view name, ServiceFn impl);
  std::span<const ServiceInfo> all() const { return services_; }

 private:
  std::vector<ServiceInfo> services_;
  std::array<int16_t, kMaxNumber> byNumber_{};
};

const char* kindName(ParamKind kind);

}  // namespace fw
