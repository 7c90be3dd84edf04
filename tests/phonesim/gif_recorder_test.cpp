// The display's GIF: read back with giflib's decoder, frame by frame, composed as a viewer
// composes them.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/display/display.h"
#include "phonesim/run/gif_recorder.h"

namespace {

using fw::display::Argb;
using fw::display::Framebuffer;

struct Shown {
  std::vector<Argb> pixels;  // the whole picture once this frame is drawn
  int delayCs;
};

// The reading position in a GIF held in memory. It refers to the string without copying it, so the
// string must outlive the decoding.
struct Reader {
  const std::string& bytes;
  size_t at = 0;
};

// The input callback for giflib, which hands back the Reader through UserData. Near the end it
// gives only the bytes that are left, and 0 after that.
int readBytes(GifFileType* gif, GifByteType* out, int size) {
  auto* r = static_cast<Reader*>(gif->UserData);
  size_t n = std::min(size_t(size), r->bytes.size() - r->at);
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
  return int(n);
}

std::vector<Shown> decode(const std::string& bytes, int& width, int& height) {
  Reader reader{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readBytes, &error);
  EXPECT_NE(gif, nullptr);
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  width = gif->SWidth;
  height = gif->SHeight;
  // One canvas is carried through all frames: each frame paints only its own rectangle, and what
  // earlier frames drew stays around it.
  std::vector<Argb> canvas(size_t(width) * height, 0);
  std::vector<Shown> frames;
  for (int i = 0; i < gif->ImageCount; i++) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; y++)
      for (int x = 0; x < d.Width; x++) {
        // Colours come from the frame's own table, so each frame decoded here must carry one.
        GifColorType c = d.ColorMap->Colors[image.RasterBits[y * d.Width + x]];
        canvas[size_t(d.Top + y) * width + d.Left + x] = 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
      }
    frames.push_back({canvas, control.DelayTime});
  }
  DGifCloseFile(gif, &error);
  return frames;
}

// A 40 by 30 picture with a 10 by 10 square in rows 10 to 19, its left edge at squareAt; moving
// the square changes only part of the picture.
Framebuffer picture(Argb background, int squareAt) {
  Framebuffer frame(40, 30, background);
  for (int y = 10; y < 20; y++)
    for (int x = squareAt; x < squareAt + 10; x++) frame.set(x, y, 0xFFFFD000);
  return frame;
}

TEST(GifRecorder, EachFrameLastsUntilTheNextAndShowsItsPictureExactly) {
  phonesim::GifRecorder gif(40, 30);
  Framebuffer a = picture(0xFF102030, 0), b = picture(0xFF102030, 20), c = picture(0xFF0000FF, 20);
  gif.add(a.pixels(), 1000);
  gif.add(a.pixels(), 1200);  // the same picture again is no new frame
  gif.add(b.pixels(), 1500);
  gif.add(c.pixels(), 1505);  // shown for 5 ms only: c takes b's place
  gif.add(a.pixels(), 4000);
  std::string bytes = gif.finish(4250);

  int width = 0, height = 0;
  auto frames = decode(bytes, width, height);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
  ASSERT_EQ(frames.size(), 3u);
  // Times go in as milliseconds and come out as hundredths of a second: 1000 to 1500 gives 50,
  // 1500 to 4000 gives 250 because c took over b's start, and 4000 to 4250 gives 25.
  EXPECT_EQ(frames[0].delayCs, 50);
  EXPECT_EQ(frames[1].delayCs, 250);
  EXPECT_EQ(frames[2].delayCs, 25);
  EXPECT_EQ(frames[0].pixels, a.pixels());
  EXPECT_EQ(frames[1].pixels, c.pixels());
  EXPECT_EQ(frames[2].pixels, a.pixels());
}

TEST(GifRecorder, AFrameOfManyColoursComesCloseAndALongStillSplitsItsDelay) {
  phonesim::GifRecorder gif(40, 30);
  Framebuffer gradient(40, 30);
  // Gives 1200 different colours, one per pixel, while a GIF colour table holds at most 256, so
  // the match can only be close.
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) gradient.set(x, y, 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | uint32_t((x + y) * 3));
  gif.add(gradient.pixels(), 0);
  std::string bytes = gif.finish(700000);  // longer than one frame's delay can say

  int width = 0, height = 0;
  auto frames = decode(bytes, width, height);
  ASSERT_GE(frames.size(), 2u);
  int total = 0;
  for (auto& f : frames) total += f.delayCs;
  // 700000 ms are 70000 hundredths, above the 65535 that a GIF's 16-bit delay can hold; the parts
  // must still add up to the whole.
  EXPECT_EQ(total, 70000);
  double error = 0;
  for (size_t i = 0; i < gradient.pixels().size(); i++)
    for (int shift : {0, 8, 16})
      error += std::abs(int(gradient.pixels()[i] >> shift & 0xFF) - int(frames.back().pixels[i] >> shift & 0xFF));
  EXPECT_LT(error / (gradient.pixels().size() * 3), 8.0) << "mean error per channel";
}

TEST(GifRecorder, NoFrameAtAllIsOneBlackFrameAndAFullRecorderTakesNoMore) {
  int width = 0, height = 0;
  auto black = decode(phonesim::GifRecorder(40, 30).finish(100), width, height);
  ASSERT_EQ(black.size(), 1u);
  EXPECT_EQ(black[0].pixels, Framebuffer(40, 30).pixels());

  // The third argument is a limit low enough to be reached before the 20 pictures are in.
  phonesim::GifRecorder small(40, 30, 200);
  for (int i = 0; i < 20; i++) small.add(picture(0xFF000000u + uint32_t(i * 12), i).pixels(), uint64_t(i) * 100);
  EXPECT_TRUE(small.full());
  size_t kept = small.frames();
  EXPECT_LT(kept, 20u);
  // Finishing a full recorder still gives a readable GIF with exactly the frames it counted.
  EXPECT_EQ(decode(small.finish(5000), width, height).size(), kept);
}

}  // namespace
