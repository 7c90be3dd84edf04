/*
 * Builds one ServiceInfo record for each entry of runtime/services.def and looks records up by
 * number or by name. A record's impl is an instantiation of invoke, which decodes the argument
 * words by the parameter types of the service function and then calls it. bind swaps only impl, so
 * the record's number and parameter kinds stay as listed.
 */
#include "firmware/services/registry.h"

#include <stdexcept>
#include <utility>

#include "firmware/services/service_signatures.h"

namespace fw {
namespace {

// One argument, decoded by the kind its parameter has. A buffer is checked before the
// implementation runs: a non-null one must be memory the caller may write.
template <class T>
T decode(ServiceCall& call, unsigned index) {
  if constexpr (std::is_same_v<T, arg::Values>) {
    // No word is read here: after two fixed parameters this is {2}, and the service fetches the
    // values itself.
    return {index};
  } else {
    uint32_t word = call.word(index);
    if constexpr (std::is_same_v<T, int32_t>) return int32_t(word);
    else if constexpr (std::is_same_v<T, uint32_t>) return word;
    else if constexpr (std::is_same_v<T, arg::TextId> || std::is_same_v<T, arg::Callback>) return {word};
    else if constexpr (std::is_same_v<T, arg::Buffer>) {
      // Null gets room 0 and passes; it faults once the implementation writes through it.
      arg::Buffer buffer{call, index, word, word ? call.writableRoom(word) : 0};
      if (word && !buffer.room()) buffer.fault("is not memory the module may write");
      return buffer;
    } else return {call, index, word};
  }
}

template <class... A>
uint32_t callDecoded(ServiceCall& call, uint32_t (*impl)(ServiceCall&, A...)) {
  // A type's position in A is its argument index. C++ leaves the order of these decode calls open,
  // so none may depend on another.
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return impl(call, decode<A>(call, unsigned(I))...);
  }(std::index_sequence_for<A...>{});
}

template <auto Impl>
uint32_t invoke(ServiceCall& call) {
  return callDecoded(call, Impl);
}

template <class... T>
std::vector<ParamKind> kindsOf() {
  return {ArgOf<T>::kind...};
}

using namespace guest;

std::vector<ServiceInfo> serviceList() {
  return {
#define OUT(type) Out<type>
#define SVC(num, ret, name, what, ...) \
  {num, #name, what, ArgOf<ret>::kind, kindsOf<__VA_ARGS__>(), false, false, &invoke<&services::name>},
#define SVCV(num, ret, name, what, ...) \
  {num, #name, what, ArgOf<ret>::kind, kindsOf<__VA_ARGS__>(), true, false, &invoke<&services::name>},
#define SVCDATA(num, name, what) {num, #name, what, ParamKind::Pointer, {}, false, true, {}},
#include "runtime/services.def"
#undef SVC
#undef SVCV
#undef SVCDATA
#undef OUT
  };
}

}  // namespace

Registry::Registry() : services_(serviceList()) {
  // 0 is a valid index, so -1 marks a number without a service.
  byNumber_.fill(-1);
  // The index is unchecked: every listed number must be below kMaxNumber. For a repeated number
  // the later entry wins.
  for (size_t i = 0; i < services_.size(); i++) byNumber_[services_[i].number] = int16_t(i);
}

const ServiceInfo* Registry::find(uint32_t number) const {
  if (number >= kMaxNumber || byNumber_[number] < 0) return nullptr;
  return &services_[byNumber_[number]];
}

const ServiceInfo* Registry::find(std::string_view name) const {
  for (auto& s : services_)
    if (name == s.name) return &s;
  return nullptr;
}

void Registry::bind(std::string_view name, ServiceFn impl) {
  auto* service = find(name);
  // Data entries are refused like unknown names, since they cannot be called.
  if (!service || service->data) throw std::logic_error("no service " + std::string(name));
  const_cast<ServiceInfo*>(service)->impl = std::move(impl);
}

const char* kindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Number: return "number";
    case ParamKind::Text8: return "text8";
    case ParamKind::Text16: return "text16";
    case ParamKind::TextId: return "textid";
    case ParamKind::Pointer: return "pointer";
    case ParamKind::Buffer: return "buffer";
    case ParamKind::Callback: return "callback";
  }
  return "?";
}

}  // namespace fw
