/*
 * Turns the entries of runtime/services.def into a table of service descriptions and answers
 * lookups in it by number or by name. Macros expand each entry, and templates work out its
 * parameter kinds from the C++ types. The constructor builds the table and an index from number to
 * position; bind then attaches implementations to entries found by name.
 */
#include "firmware/registry.h"

#include <stdexcept>
#include <type_traits>

namespace fw {
namespace {

// Stand-ins for the applets' types, so that services.def reads the same on the host side: each
// type says how an argument of it is decoded.
struct TextIdTag {};
// Callbacks need a type of their own: one declared as a plain integer would be decoded as a
// Number, as TIMERID and LPARAM are.
struct CallbackTag {};
namespace svc {
using WCHAR = char16_t;
using TEXTID = TextIdTag;
using TIMERID = uint16_t;
using LPARAM = uint32_t;
using KEYHOOK = CallbackTag;
using EVENTHOOK = CallbackTag;
using DEFERFN = CallbackTag;
using TIMERFN = CallbackTag;
using CLOSEFN = CallbackTag;
using BOOKPRED = CallbackTag;
using ACTIONFN = CallbackTag;
using LISTFN = CallbackTag;
using DRAWFN = CallbackTag;
struct BOOK;
struct GUI;
struct GUI_MESSAGE;
struct LIST;
struct SESSION;
struct PAGE_DESC;
struct FSTAT;
struct DATE;
struct TIME;
struct DATETIME;
struct BATTERY;
struct RECT;
struct DISP_OBJ;
struct DISP_DESC;
}  // namespace svc

template <class T>
constexpr ParamKind kindOf() {
  // The text types come before the general pointer case, which would take them too. The match is
  // exact: const char* gives Text8, but char* gives Pointer. Integers and void fall through to
  // Number.
  if constexpr (std::is_same_v<T, const char*>) return ParamKind::Text8;
  else if constexpr (std::is_same_v<T, const char16_t*>) return ParamKind::Text16;
  else if constexpr (std::is_same_v<T, TextIdTag>) return ParamKind::TextId;
  else if constexpr (std::is_same_v<T, CallbackTag>) return ParamKind::Callback;
  else if constexpr (std::is_pointer_v<T>) return ParamKind::Pointer;
  else return ParamKind::Number;
}

template <class... T>
std::vector<ParamKind> kindsOf() {
  return {kindOf<T>()...};
}

using namespace svc;

std::vector<ServiceInfo> serviceList() {
  return {
#define SVC(num, ret, name, ...) {num, #name, kindOf<ret>(), kindsOf<__VA_ARGS__>(), false, false, {}},
#define SVCV(num, ret, name, ...) {num, #name, kindOf<ret>(), kindsOf<__VA_ARGS__>(), true, false, {}},
#define SVCDATA(num, name) {num, #name, ParamKind::Pointer, {}, false, true, {}},
#include "runtime/services.def"
#undef SVC
#undef SVCV
#undef SVCDATA
  };
}

}  // namespace

Registry::Registry() : services_(serviceList()) {
  // -1 marks a number without a service, since 0 is a valid position. Numbers index the array
  // directly, so they must be below kMaxNumber; of two entries with one number, the later is
  // found.
  byNumber_.fill(-1);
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
  if (!service || service->data) throw std::logic_error("no service " + std::string(name));
  // The entry lies in this object's own non-const vector, so the const that find adds may be cast
  // away. Binding again replaces the implementation.
  const_cast<ServiceInfo*>(service)->impl = std::move(impl);
}

const char* kindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Number: return "number";
    case ParamKind::Text8: return "text8";
    case ParamKind::Text16: return "text16";
    case ParamKind::TextId: return "textid";
    case ParamKind::Pointer: return "pointer";
    case ParamKind::Callback: return "callback";
  }
  return "?";
}

}  // namespace fw
