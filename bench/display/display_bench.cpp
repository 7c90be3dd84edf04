// One sleep-screen frame as an applet draws it: a full-screen gradient and about ten texts, drawn
// whole or as the screen paints a draw method's list. A day of once-a-second frames is 86,400.
#include <benchmark/benchmark.h>

#include "firmware/display/display.h"
#include "firmware/display/draw_list.h"

namespace display = fw::display;

namespace {

// Keeps the fonts, a 240 by 320 framebuffer and the ten texts in one fixture, so that the
// benchmarks measure the same content. The painter benchmarks draw straight into the framebuffer,
// while the listed one records each frame into a draw list and paints it against the previous
// list. Gradient, texts and PNG encoding are also timed alone, which shows where the cost of a
// whole frame lies.
struct SleepScreen {
  display::Fonts fonts;
  display::Framebuffer fb{240, 320};
  struct Item {
    display::Glyphs text;
    uint32_t font;
    int justify, top;
    display::Argb color;
  };
  std::vector<Item> items;

  SleepScreen() {
    using display::glyphsFromUtf8;
    display::Glyphs icons;
    // Each of the seven icons is followed by a separator, the last one too, so the line holds 14
    // glyphs.
    for (uint32_t number : {0x01u, 0x02u, 0x03u, 0x0Fu, 0x10u, 0x11u, 0x12u}) {
      icons.push_back(display::kIconBase | number);
      icons.push_back(display::kIconSeparator);
    }
    // Order matters here: the benchmarks find the clock at index 0 and the scrolling track at
    // index 8.
    items = {
        {glyphsFromUtf8("09:05:09"), 0x1028, 2, 40, 0xFFFFFFFF},
        {glyphsFromUtf8("20.12.2026"), 0x1014, 2, 95, 0xFFC0D0E0},
        {glyphsFromUtf8("Sunday"), 0x1114, 0, 120, 0xFFC0D0E0},
        {icons, 0x1014, 2, 150, 0xFFFFD54A},
        {glyphsFromUtf8("Good\nnight"), 0x1216, 2, 180, 0xFFFFFFFF},
        {glyphsFromUtf8("87% 120mA 12,34MB  31C"), 0x100E, 2, 235, 0xFF90A0B0},
        {glyphsFromUtf8("Centre-Nord 1042"), 0x1010, 2, 255, 0xFF90A0B0},
        {glyphsFromUtf8("102.1MHz Radio Velmora"), 0x1010, 2, 275, 0xFF90A0B0},
        {glyphsFromUtf8("Artist - Song"), 0x1010, 0, 295, 0xFF90A0B0},
        {glyphsFromUtf8("\xcf\xf0\xe8\xe2\xe5\xf2"), 0x1012, 1, 210, 0xFFFFFFFF},
    };
  }

  void drawTexts(display::Painter& painter, int marquee) {
    for (const Item& item : items) {
      // The track is recognised by its address, so the loop has to take items by reference; a copy
      // would never match. Its box is 16 rows high and starts at the marquee position. The others
      // get 192 rows, which may pass the bottom edge: 275 + 192 = 467.
      bool track = &item == &items[8];
      display::Box box{track ? marquee : 1, item.top, 239, item.top + (track ? 16 : 192)};
      painter.text(item.text, *display::fontFromCode(item.font), item.justify, box, item.color);
    }
  }
};

void SleepScreenFrame(benchmark::State& state) {
  SleepScreen screen;
  display::Painter painter(screen.fb, screen.fonts);
  int marquee = 120;
  for (auto _ : state) {
    painter.rect({1, 1, 239, 319}, 0xFF101830, 0xFF304870);
    screen.drawTexts(painter, marquee);
    // Steps from 120 down to -120 by 4 and then starts over, a cycle of 61 positions.
    marquee = marquee > -120 ? marquee - 4 : 120;
    benchmark::DoNotOptimize(screen.fb.pixels().data());
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SleepScreenFrame);

// The same frames as a draw method's list, each painted where it differs from the one before:
// the seconds tick and the track scrolls, as on the phone.
void SleepScreenFrameListed(benchmark::State& state) {
  SleepScreen screen;
  display::DrawList lists[2];
  // A shown value of -1 means that no list has been painted yet.
  int marquee = 120, second = 0, shown = -1;
  for (auto _ : state) {
    // Takes the list that is not on screen, because clearing the shown one would lose what paint
    // compares against.
    display::DrawList& list = lists[shown == 0 ? 1 : 0];
    list.clear();
    list.rect({1, 1, 239, 319}, 0xFF101830, 0xFF304870);
    // Replaces only the last digit of the clock; second stays within 0 to 9, so one glyph is
    // enough.
    screen.items[0].text.back() = '0' + uint32_t(second);
    for (const SleepScreen::Item& item : screen.items) {
      bool track = &item == &screen.items[8];
      display::Box box{track ? marquee : 1, item.top, 239, item.top + (track ? 16 : 192)};
      list.text(*display::fontFromCode(item.font), item.justify, box, item.color, item.text);
    }
    // The first frame has no predecessor and passes null.
    list.paint(screen.fb, screen.fonts, shown < 0 ? nullptr : &lists[shown]);
    shown = &list == &lists[0] ? 0 : 1;
    marquee = marquee > -120 ? marquee - 4 : 120;
    second = (second + 1) % 10;
    benchmark::DoNotOptimize(screen.fb.pixels().data());
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SleepScreenFrameListed);

void SleepScreenTextsOnly(benchmark::State& state) {
  SleepScreen screen;
  display::Painter painter(screen.fb, screen.fonts);
  for (auto _ : state) {
    screen.drawTexts(painter, 40);
    benchmark::DoNotOptimize(screen.fb.pixels().data());
  }
  // Iterations are multiplied by the number of items, so the rate counts single texts, not passes.
  state.counters["texts_per_s"] = benchmark::Counter(double(state.iterations() * screen.items.size()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(SleepScreenTextsOnly);

void FullScreenGradient(benchmark::State& state) {
  display::Fonts fonts;
  display::Framebuffer fb(240, 320);
  display::Painter painter(fb, fonts);
  for (auto _ : state) {
    painter.rect({1, 1, 239, 319}, 0xFF101830, 0xFF304870);
    benchmark::DoNotOptimize(fb.pixels().data());
  }
}
BENCHMARK(FullScreenGradient);

// The screen is drawn once before the loop, so only the encoding is timed.
void ScreenshotPng(benchmark::State& state) {
  SleepScreen screen;
  display::Painter painter(screen.fb, screen.fonts);
  painter.rect({1, 1, 239, 319}, 0xFF101830, 0xFF304870);
  screen.drawTexts(painter, 40);
  for (auto _ : state) benchmark::DoNotOptimize(display::encodePng(screen.fb));
}
BENCHMARK(ScreenshotPng);

}  // namespace

BENCHMARK_MAIN();
