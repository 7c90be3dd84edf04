// Picture decoding: any file decodes to a picture of a sane size or to nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "firmware/display/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto picture = fw::display::decodeImage(std::span(data, size));
  if (picture && (picture->width > fw::display::kMaxPictureSide || picture->height > fw::display::kMaxPictureSide))
    std::abort();
  return 0;
}
