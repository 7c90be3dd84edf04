/*
 * Turns a series of timed screen pictures into one looping GIF, held in memory. A picture waits as
 * the pending frame until the next different one, or the end, shows how long it lasted; then only
 * the rectangle that changed is encoded, over what is already drawn. Pictures are added in order
 * of time, and finishing closes the encoder, after which nothing more is taken. The recording also
 * stops growing once its bytes pass the given limit. Errors of giflib become exceptions.
 */
#include "phonesim/run/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace phonesim {
namespace {

using Argb = uint32_t;

constexpr uint64_t kShortestMs = 20;      // shorter delays are slowed down by most viewers
constexpr uint64_t kLongestCs = 0xFFFF;   // a frame's delay is 16 bits of 1/100 s

// A part of the picture in pixels; the right and bottom edges, left + width and top + height, are
// exclusive.
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle that holds every pixel in which the two frames differ.
Rect changed(const std::vector<Argb>& before, const std::vector<Argb>& after, int width, int height) {
  // The first frame has nothing to be compared with and is drawn whole.
  if (before.empty()) return {0, 0, width, height};
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; y++) {
    const Argb* a = &before[size_t(y) * width];
    const Argb* b = &after[size_t(y) * width];
    for (int x = 0; x < width; x++) {
      // Alpha is masked out, since the colour tables written here hold only red, green and blue.
      if (((a[x] ^ b[x]) & 0xFFFFFF) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, 1, 1};  // the same picture: one pixel carries the delay
  // The + 1 is there because right and bottom are the last changed pixels themselves: changes at
  // (3,5) and (7,6) give left 3, top 5, width 5, height 2.
  return {left, top, right - left + 1, bottom - top + 1};
}

struct ColorMap {
  std::vector<GifColorType> colors;
  std::vector<GifByteType> indices;  // one a pixel of the rectangle, row by row
};

// The rectangle's colours: exact when it has at most 256, else giflib's quantizer.
ColorMap colorsOf(const std::vector<Argb>& pixels, int width, const Rect& r) {
  ColorMap map;
  map.indices.reserve(size_t(r.width) * r.height);
  std::unordered_map<uint32_t, GifByteType> index;
  bool exact = true;
  for (int y = r.top; y < r.top + r.height && exact; y++) {
    for (int x = r.left; x < r.left + r.width; x++) {
      uint32_t rgb = pixels[size_t(y) * width + x] & 0xFFFFFF;
      // The size before the insertion is the next free index, so a colour's index matches its
      // place in map.colors. The 257th colour would not fit the index type, but it ends the exact
      // attempt before it is used.
      auto [it, added] = index.try_emplace(rgb, GifByteType(index.size()));
      if (added) {
        if (index.size() > 256) {
          exact = false;
          break;
        }
        map.colors.push_back({GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb)});
      }
      map.indices.push_back(it->second);
    }
  }
  if (exact) return map;

  // Too many colours: the rectangle is read again into one plane for each colour, as
  // GifQuantizeBuffer takes them, and what the exact attempt had collected is overwritten.
  size_t count = size_t(r.width) * r.height;
  std::vector<GifByteType> red(count), green(count), blue(count);
  for (int y = 0, i = 0; y < r.height; y++) {
    for (int x = 0; x < r.width; x++, i++) {
      Argb p = pixels[size_t(r.top + y) * width + r.left + x];
      red[i] = GifByteType(p >> 16);
      green[i] = GifByteType(p >> 8);
      blue[i] = GifByteType(p);
    }
  }
  int size = 256;
  map.colors.assign(256, GifColorType{});
  map.indices.assign(count, 0);
  if (GifQuantizeBuffer(unsigned(r.width), unsigned(r.height), &size, red.data(), green.data(), blue.data(),
                        map.indices.data(), map.colors.data()) != GIF_OK)
    throw std::runtime_error("the GIF encoder could not reduce a frame's colours");
  return map;
}

// giflib's output callback. UserData is the string given to EGifOpen, and returning the full size
// reports that all of it was written.
int writeBytes(GifFileType* gif, const GifByteType* bytes, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), size_t(size));
  return size;
}

void check(int result, const char* what) {
  if (result != GIF_OK) throw std::runtime_error(std::string("the GIF encoder failed to write ") + what);
}

}  // namespace

// Owns the giflib handle and the bytes it writes. The handle keeps the address of bytes, so an
// Encoder must stay where it was made; the recorder holds it by pointer.
struct GifRecorder::Encoder {
  std::string bytes;
  GifFileType* gif = nullptr;

  Encoder(int width, int height) {
    int error = 0;
    gif = EGifOpen(&bytes, writeBytes, &error);
    if (!gif) throw std::runtime_error("the GIF encoder could not start");
    // The delays and the loop are extension blocks, which belong to GIF89, so the version is set
    // before the header is written.
    EGifSetGifVersion(gif, true);
    // No global colour table is given, as each frame brings its own.
    check(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr), "its header");
    // Loops for ever.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "its loop");
    check(EGifPutExtensionBlock(gif, sizeof app, app), "its loop");
    check(EGifPutExtensionBlock(gif, sizeof loop, loop), "its loop");
    check(EGifPutExtensionTrailer(gif), "its loop");
  }
  ~Encoder() {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
  }

  void frame(const std::vector<Argb>& pixels, int width, const Rect& r, uint64_t delayCs) {
    ColorMap map = colorsOf(pixels, width, r);
    // A GIF colour table has a power of two entries, at least 2. Five colours give 3 bits, and the
    // table is filled up to 8 entries that no pixel uses.
    int bits = 1;
    while ((1 << bits) < int(map.colors.size())) bits++;
    map.colors.resize(size_t(1) << bits);
    ColorMapObject* colors = GifMakeMapObject(1 << bits, map.colors.data());
    if (!colors) throw std::runtime_error("the GIF encoder ran out of memory");
    // The frame stays on the canvas when its time is over. Frames that hold only the changed
    // rectangle depend on this.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, int(delayCs), NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    int result = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension);
    if (result == GIF_OK) result = EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, colors);
    for (int y = 0; y < r.height && result == GIF_OK; y++)
      result = EGifPutLine(gif, map.indices.data() + size_t(y) * r.width, r.width);
    // Freed before the result is checked, because check() throws and the table would otherwise be
    // lost.
    GifFreeMapObject(colors);
    check(result, "a frame");
  }

  std::string close() {
    int error = 0;
    int result = EGifCloseFile(gif, &error);
    // Cleared before the check, so that the destructor does not close the handle a second time if
    // check() throws.
    gif = nullptr;
    check(result, "its end");
    return std::move(bytes);
  }
};

GifRecorder::GifRecorder(int width, int height, size_t maxBytes)
    : width_(width), height_(height), maxBytes_(maxBytes), encoder_(std::make_unique<Encoder>(width, height)) {}

GifRecorder::~GifRecorder() = default;

void GifRecorder::add(std::span<const uint32_t> argb, uint64_t ms) {
  if (full_ || !encoder_ || argb.size() != size_t(width_) * height_) return;
  // A repeated picture changes nothing: the pending one just lasts longer.
  if (pending_ && std::equal(argb.begin(), argb.end(), pending_->begin())) return;
  if (pending_ && ms < pendingMs_ + kShortestMs) {
    // pendingMs_ stays as it was. With a picture pending since 100, one at 110 replaces it and
    // counts from 100; one at 125 then writes it out.
    pending_->assign(argb.begin(), argb.end());  // shown too briefly to keep: the newer picture takes its place
    return;
  }
  if (pending_) emit(ms);
  // Writing the pending frame may have passed the limit, and then the new picture is dropped.
  if (full_) return;
  pending_.emplace(argb.begin(), argb.end());
  pendingMs_ = ms;
}

// Writes the pending frame, lasting until untilMs (counted from the first frame's time).
void GifRecorder::emit(uint64_t untilMs) {
  if (!pending_) return;
  if (frames_ == 0) origin_ = pendingMs_;
  // The end is rounded, not the delay, so that errors do not add up. Pictures at 0, 25 and 50 ms
  // end at 3 and 5 hundredths, giving delays of 3 and 2. The max matters for finish(), whose end
  // may come right after the last picture.
  uint64_t endCs = (std::max(untilMs, pendingMs_ + kShortestMs) - origin_ + 5) / 10;
  uint64_t delay = endCs > writtenCs_ ? endCs - writtenCs_ : 2;
  Rect r = changed(written_, *pending_, width_, height_);
  // A delay too long for one frame is carried on by single pixels of the same picture: 70000
  // hundredths become 65535 and 4465.
  for (bool first = true; first || delay > 0; first = false) {
    uint64_t part = std::min(delay, kLongestCs);
    encoder_->frame(*pending_, width_, first ? r : Rect{0, 0, 1, 1}, part);
    delay -= part;
    writtenCs_ += part;
    frames_++;
  }
  written_ = std::move(*pending_);
  pending_.reset();
  // Checked after the frame is written, so the frame that passes the limit is kept whole.
  if (encoder_->bytes.size() > maxBytes_) full_ = true;
}

std::string GifRecorder::finish(uint64_t endMs) {
  if (!encoder_) throw std::logic_error("the GIF was already finished");
  // If no picture was ever added, a single black frame is written, so that the GIF is not empty.
  if (!pending_ && frames_ == 0) pending_ = std::vector<Argb>(size_t(width_) * height_, 0xFF000000);
  emit(endMs);
  std::string bytes = encoder_->close();
  encoder_.reset();
  return bytes;
}

}  // namespace phonesim
