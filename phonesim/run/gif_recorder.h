// An animated GIF of the display: frames go in with the time they were shown, the file comes
// out at the end, each frame lasting until the next. Encoded with giflib as frames arrive, so
// only the encoded bytes and the last two frames are kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace phonesim {

class GifRecorder {
 public:
  // Stops taking frames once the encoded file would pass maxBytes.
  GifRecorder(int width, int height, size_t maxBytes = 64u << 20);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // The display as shown from time `ms` on (any clock in milliseconds, never going back): its
  // pixels as 0xAARRGGBB, rows top down; a picture of another size is ignored. A frame shown
  // for less than 20 ms gives way to the next: viewers slow shorter delays down.
  void add(std::span<const uint32_t> argb, uint64_t ms);
  // The whole file; the last frame lasts until endMs. The recorder is spent afterwards.
  std::string finish(uint64_t endMs);

  size_t frames() const { return frames_; }
  bool full() const { return full_; }

 private:
  struct Encoder;
  void emit(uint64_t untilMs);

  int width_, height_;
  size_t maxBytes_;
  std::unique_ptr<Encoder> encoder_;
  std::optional<std::vector<uint32_t>> pending_;  // shown from pendingMs_, not yet written
  uint64_t pendingMs_ = 0;
  uint64_t origin_ = 0;                                      // the first frame's time
  std::vector<uint32_t> written_;                   // what the file shows so far
  uint64_t writtenCs_ = 0;                                   // the file's time so far, in 1/100 s
  size_t frames_ = 0;
  bool full_ = false;
};

}  // namespace phonesim
