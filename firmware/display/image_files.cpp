// Pictures: decoding (stb_image), scaling, drawing, and PNG screenshots (stb_image_write).
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <mutex>

#include "firmware/display/blend.h"

namespace fw::display {
namespace {

// The decoder's buffer has to go back through stb's own function; as a deleter this also covers
// the early returns.
struct StbFree {
  void operator()(stbi_uc* data) const { stbi_image_free(data); }
};

// Packs stb's bytes, in the order red, green, blue, alpha, with alpha on top: 10 20 30 FF becomes
// 0xFF102030.
Image fromRgba(const stbi_uc* rgba, int width, int height) {
  Image picture{width, height, std::vector<Argb>(size_t(width) * height)};
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const stbi_uc* p = rgba + i * 4;
    picture.pixels[i] = Argb(p[3]) << 24 | Argb(p[0]) << 16 | Argb(p[1]) << 8 | p[2];
  }
  return picture;
}

// Contributions of source samples to each target sample along one axis: area-weighted when
// reducing, linear between neighbours when enlarging.
struct Tap {
  int index;
  float weight;
};
// The weights of one target sample need not add up to 1, so the caller divides by their sum.
// Reducing 3 to 2, the first target takes sample 0 with weight 1 and half of sample 1.
std::vector<std::vector<Tap>> taps(int from, int to) {
  std::vector<std::vector<Tap>> all(static_cast<size_t>(to));
  float ratio = float(from) / float(to);
  for (int i = 0; i < to; ++i) {
    auto& list = all[size_t(i)];
    if (to <= from) {
      float a = i * ratio, b = (i + 1) * ratio;
      for (int j = int(a); j < from && j < b; ++j) list.push_back({j, std::min(b, j + 1.0f) - std::max(a, float(j))});
    } else {
      // Lines up the centres of the samples and keeps to the picture at its ends. Enlarging 2 to
      // 4, target 1 lies at 0.25 and takes 0.75 of sample 0 and 0.25 of sample 1.
      float centre = std::clamp((i + 0.5f) * ratio - 0.5f, 0.0f, float(from - 1));
      int j = std::min(int(centre), from - 1);
      float f = centre - float(j);
      list.push_back({j, 1 - f});
      if (j + 1 < from) list.push_back({j + 1, f});
    }
  }
  return all;
}

using Premultiplied = std::array<float, 4>;  // a, r*a, g*a, b*a

}  // namespace

// Asking for 4 channels makes stb turn grey and plain RGB pictures into RGBA too, whatever
// `channels` reports. Data it can't decode gives nullopt.
std::optional<Image> decodeImage(std::span<const uint8_t> bytes) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, StbFree> rgba(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4));
  if (!rgba || width < 1 || height < 1) return std::nullopt;
  return fromRgba(rgba.get(), width, height);
}

std::optional<Image> loadImage(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, StbFree> rgba(stbi_load(path.c_str(), &width, &height, &channels, 4));
  if (!rgba || width < 1 || height < 1) return std::nullopt;
  return fromRgba(rgba.get(), width, height);
}

// Keeps the proportions and also enlarges: 400x300 into 100x100 has the scale 0.25 and gives
// 100x75. A very flat picture still keeps one row, and an empty picture or target gives an empty
// image.
Image scaleToFit(const Image& picture, int maxWidth, int maxHeight) {
  if (picture.width < 1 || picture.height < 1 || maxWidth < 1 || maxHeight < 1) return {};
  double scale = std::min(double(maxWidth) / picture.width, double(maxHeight) / picture.height);
  int width = std::clamp(int(std::lround(picture.width * scale)), 1, maxWidth);
  int height = std::clamp(int(std::lround(picture.height * scale)), 1, maxHeight);
  if (width == picture.width && height == picture.height) return picture;

  // Two passes, first along the rows and then down the columns, so `across` has the new width but
  // still the old height.
  auto columns = taps(picture.width, width), rows = taps(picture.height, height);
  std::vector<Premultiplied> across(size_t(width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < width; ++x) {
      Premultiplied sum{}, total{};
      float weights = 0;
      for (const Tap& tap : columns[size_t(x)]) {
        Argb p = picture.pixels[size_t(y) * picture.width + tap.index];
        // Colours are weighted by alpha, so the hidden colour of a transparent pixel doesn't bleed
        // into its neighbours. Opaque red averaged with a clear pixel stays full red at half
        // alpha.
        float a = channel(p, 24) / 255.0f * tap.weight;
        sum = {sum[0] + a, sum[1] + a * channel(p, 16), sum[2] + a * channel(p, 8), sum[3] + a * channel(p, 0)};
        weights += tap.weight;
      }
      for (int c = 0; c < 4; ++c) total[size_t(c)] = sum[size_t(c)] / weights;
      across[size_t(y) * width + x] = total;
    }
  }
  Image scaled{width, height, std::vector<Argb>(size_t(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Premultiplied sum{};
      float weights = 0;
      for (const Tap& tap : rows[size_t(y)]) {
        const Premultiplied& p = across[size_t(tap.index) * width + x];
        for (int c = 0; c < 4; ++c) sum[size_t(c)] += p[size_t(c)] * tap.weight;
        weights += tap.weight;
      }
      float alpha = sum[0] / weights;
      // Divides the alpha out again. A fully transparent pixel has no colour to recover and gets
      // 0, which also avoids dividing by zero.
      auto colour = [&](int c) { return alpha > 0 ? uint32_t(std::clamp(std::lround(sum[size_t(c)] / weights / alpha), 0L, 255L)) : 0u; };
      uint32_t a = uint32_t(std::clamp(std::lround(alpha * 255), 0L, 255L));
      scaled.pixels[size_t(y) * width + x] = a << 24 | colour(1) << 16 | colour(2) << 8 | colour(3);
    }
  }
  return scaled;
}

void Painter::image(const Image& picture, int x, int y) {
  // Clips to the screen, in 64 bits so that extreme positions don't overflow. At x = -5, a picture
  // 20 wide is drawn from its column 5 on; one wholly off the screen leaves the range empty.
  int64_t fromX = std::max<int64_t>(0, -int64_t(x)), toX = std::min<int64_t>(picture.width, int64_t(fb_.width()) - x);
  int64_t fromY = std::max<int64_t>(0, -int64_t(y)), toY = std::min<int64_t>(picture.height, int64_t(fb_.height()) - y);
  for (int64_t row = fromY; row < toY; ++row) {
    Argb* target = fb_.pixels().data() + (y + row) * fb_.width() + (x + fromX);
    const Argb* source = picture.pixels.data() + row * picture.width;
    for (int64_t column = fromX; column < toX; ++column, ++target) {
      *target = over(*target, source[column], channel(source[column], 24));
    }
  }
}

std::vector<uint8_t> encodePng(const Framebuffer& fb) {
  // Each row unfiltered: trying all five filters on every row costs several times the rest,
  // and screens of flat colours and gradients compress about as well without them.
  static std::once_flag unfiltered;
  // The setting is a global of stb that holds for the whole program, so it is written once even if
  // several threads encode.
  std::call_once(unfiltered, [] { stbi_write_force_png_filter = 0; });
  std::vector<uint8_t> rgba(fb.pixels().size() * 4);
  for (size_t i = 0; i < fb.pixels().size(); ++i) {
    Argb p = fb.pixels()[i];
    rgba[i * 4 + 0] = uint8_t(channel(p, 16));
    rgba[i * 4 + 1] = uint8_t(channel(p, 8));
    rgba[i * 4 + 2] = uint8_t(channel(p, 0));
    rgba[i * 4 + 3] = uint8_t(channel(p, 24));
  }
  std::vector<uint8_t> png;
  // stb hands over the file in pieces. It takes a plain function pointer, so the lambda captures
  // nothing and gets the vector through `context`.
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  stbi_write_png_to_func(append, &png, fb.width(), fb.height(), 4, rgba.data(), fb.width() * 4);
  return png;
}

// Encodes before opening the file, so a failed encoding leaves an existing file as it was.
bool writePng(const Framebuffer& fb, const std::string& path) {
  std::vector<uint8_t> png = encodePng(fb);
  if (png.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // Flushes before the test, so that errors in writing buffered bytes count, as does a file that
  // didn't open.
  return bool(out.flush());
}

}  // namespace fw::display
