// The typed signature of every service of runtime/services.def, generated from the list: each
// parameter becomes its kind (arg::Text8, arg::Buffer, ...). The implementations in
// firmware/services/ define these functions, and the registry takes the address of each, so a
// listed service without an implementation, or with other parameters, fails the link.
#pragma once
#include <type_traits>

#include "firmware/services/service_call.h"

namespace fw {

// Stand-ins for the applets' types, so that services.def reads the same on the host side.
namespace guest {
using WCHAR = char16_t;
struct TEXTID;
using TIMERID = uint16_t;
using LPARAM = uint32_t;
struct CallbackTag;
using KEYHOOK = CallbackTag*;
using EVENTHOOK = CallbackTag*;
using DEFERFN = CallbackTag*;
using TIMERFN = CallbackTag*;
using CLOSEFN = CallbackTag*;
using BOOKPRED = CallbackTag*;
using ACTIONFN = CallbackTag*;
using LISTFN = CallbackTag*;
using DRAWFN = CallbackTag*;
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
template <class T>
struct Out;  // OUT(type): memory the service writes
}  // namespace guest

// How an applet type is passed to an implementation, and its kind in the registry and trace.
template <class T>
struct ArgOf {
  using type = std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>;
  static constexpr ParamKind kind = ParamKind::Number;
};
template <class T>
struct ArgOf<T*> {
  using type = arg::Pointer;
  static constexpr ParamKind kind = ParamKind::Pointer;
};
template <>
struct ArgOf<const char*> {
  using type = arg::Text8;
  static constexpr ParamKind kind = ParamKind::Text8;
};
template <>
struct ArgOf<const char16_t*> {
  using type = arg::Text16;
  static constexpr ParamKind kind = ParamKind::Text16;
};
template <>
struct ArgOf<guest::TEXTID> {
  using type = arg::TextId;
  static constexpr ParamKind kind = ParamKind::TextId;
};
template <>
struct ArgOf<guest::CallbackTag*> {
  using type = arg::Callback;
  static constexpr ParamKind kind = ParamKind::Callback;
};
template <class T>
struct ArgOf<guest::Out<T>> {
  using type = arg::Buffer;
  static constexpr ParamKind kind = ParamKind::Buffer;
};

template <class... P>
using ServiceSignature = uint32_t(ServiceCall&, typename ArgOf<P>::type...);
template <class... P>
using VariadicServiceSignature = uint32_t(ServiceCall&, typename ArgOf<P>::type..., arg::Values);

namespace services {
using namespace guest;
#define OUT(type) Out<type>
#define SVC(num, ret, name, what, ...) ServiceSignature<__VA_ARGS__> name;
#define SVCV(num, ret, name, what, ...) VariadicServiceSignature<__VA_ARGS__> name;
#define SVCDATA(num, name, what)
#include "runtime/services.def"
#undef SVC
#undef SVCV
#undef SVCDATA
#undef OUT
}  // namespace services

}  // namespace fw
