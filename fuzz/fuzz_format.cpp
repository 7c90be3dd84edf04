// The formatter: any format with values and texts taken from the input itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/logic/format.h"

namespace {

// Values are the input's bytes, four at a time; a text is the input from an offset.
class InputArgs : public fw::FormatArgs {
 public:
  InputArgs(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t next() override {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++, at_++) value |= uint32_t(at_ < size_ ? data_[at_] : 0) << (8 * i);
    return value;
  }
  std::string string8(uint32_t address, size_t maxUnits) override {
    std::string text;
    for (size_t i = address % (size_ + 1); i < size_ && text.size() < maxUnits && data_[i]; i++) text += char(data_[i]);
    return text;
  }
  std::u16string string16(uint32_t address, size_t maxUnits) override {
    std::u16string text;
    for (size_t i = address % (size_ + 1); i + 1 < size_ && text.size() < maxUnits; i += 2) {
      char16_t unit = char16_t(data_[i] | data_[i + 1] << 8);
      if (!unit) break;
      text += unit;
    }
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string format(reinterpret_cast<const char*>(data), size);
  InputArgs narrow(data, size), wide(data, size);
  fw::format8(format, narrow);
  fw::formatWide(std::u16string(format.begin(), format.end()), wide);
  return 0;
}
