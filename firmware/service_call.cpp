#include "firmware/service_call.h"

#include "firmware/constants.h"

namespace fw {

std::string ServiceCall::text8(unsigned index, size_t max) const {
  return memory().readString8(pointer(index), max);
}

std::u16string ServiceCall::text16(unsigned index, size_t max) const {
  return memory().readString16(pointer(index), max);
}

uint32_t ServiceCall::pointer(unsigned index) const {
  uint32_t address = arg(index);
  if (!address) throw ServiceFault(std::string(service.name) + ": null pointer in argument " +
                                   std::to_string(index + 1));
  return address;
}

namespace {

std::u16string widen(const std::string& bytes) {
  std::u16string units;
  for (unsigned char c : bytes) units.push_back(c);
  return units;
}

Json decodeText16(Phone& phone, uint32_t address, size_t max) {
  if (!address) return nullptr;
  try {
    return traceText(phone.memory().readString16(address, max));
  } catch (const emu::GuestAccessError&) {
    return address;
  }
}

Json decodeArg(Phone& phone, const ServiceInfo& service, unsigned i, ParamKind kind) {
  uint32_t value = phone.cpu().arg(i);
  auto& memory = phone.memory();
  try {
    switch (kind) {
      case ParamKind::Text8:
        if (!value) return nullptr;
        return traceText(widen(memory.readString8(value, 201)));
      case ParamKind::Text16: return decodeText16(phone, value, 201);
      case ParamKind::TextId:
        if (value == kEmptyText) return "";
        if (auto* text = phone.texts().find(value); text && !text->icons)
          return traceText(phone.texts().units(value));
        return value;
      default: break;
    }
    // TextFromWide's source is a 16-bit text (kind 0) or an array of icon codes (kind 5).
    if (std::string_view(service.name) == "TextFromWide" && i == 0) {
      uint32_t textKind = phone.cpu().arg(1), count = phone.cpu().arg(2);
      if (textKind == 5) {
        Json codes = Json::array();
        for (uint32_t k = 0; k < std::min<uint32_t>(count, 200); k++) codes.push_back(memory.read32(value + 4 * k));
        return codes;
      }
      return decodeText16(phone, value, std::min<uint32_t>(count, 201));
    }
  } catch (const emu::GuestAccessError&) {
  }
  return value;
}

}  // namespace

Json Phone::traceArgs(const ServiceInfo& service) {
  Json args = Json::array();
  for (unsigned i = 0; i < service.params.size(); i++) args.push_back(decodeArg(*this, service, i, service.params[i]));
  return args;
}

void Phone::traceCall(const ServiceInfo& service, ModuleId caller, Json args, uint32_t result) {
  trace_.emit(now(), TraceKind::Call,
              {{"module", caller ? Json(moduleName(caller)) : Json()},
               {"svc", service.name},
               {"num", service.number},
               {"args", std::move(args)},
               {"ret", result}});
}

}  // namespace fw
