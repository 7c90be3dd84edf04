// The built-in icon set, drawn from distance shapes so every height stays smooth and crisp.
// Shapes are laid out in a cell one unit tall (y down) and `width` units wide.
#include <array>
#include <cmath>

#include "firmware/display/display.h"
#include "firmware/display/icons_impl.h"
#include "firmware/display/sdf.h"

namespace fw::display {
namespace {

using sdf::Vec;
using namespace sdf;

// A stroke half-width in units, never thinner than about 1.2 pixels.
float stroke(float halfWidth, float px) { return std::max(halfWidth, 0.6f * px); }

// A triangle with its point at tip and its base `size` behind it, 1.2 times `size` wide. The
// direction may have any length but zero, since it is divided by its length.
float arrowHead(Vec p, Vec tip, Vec direction, float size) {
  Vec d = direction * (1.0f / length(direction));
  Vec side{-d.y, d.x};
  Vec base = tip - d * size;
  return polygon(p, {tip, base + side * (size * 0.6f), base - side * (size * 0.6f)});
}

// The round plate that several icons cut their sign out of. A radius of 0.44 leaves a margin of
// 0.06 in the cell.
float disc(Vec p) { return circle(p, {0.5f, 0.5f}, 0.44f); }

// Fills only the lower part of the cell, which leaves missedCall room for its arrow above; call
// moves it up instead.
float handset(Vec p, float px) {
  // With y down, 270 degrees points up, so the arc bends over the top. Its ends, at about (0.14,
  // 0.73) and (0.86, 0.73), lie within the two ears.
  float arch = arc(p, {0.5f, 0.98f}, 0.44f, 215, 325, stroke(0.085f, px));
  float ears = unite(box(p, {0.18f, 0.78f}, {0.13f, 0.08f}, 0.05f), box(p, {0.82f, 0.78f}, {0.13f, 0.08f}, 0.05f));
  return unite(arch, ears);
}

float bell(Vec p) {
  // Subtracting 0.44 from y is negative above that line, so the intersection keeps the upper half
  // of the circle. The body starts at 0.43 and overlaps it a little, so no seam shows.
  float dome = intersect(circle(p, {0.5f, 0.44f}, 0.26f), p.y - 0.44f);
  float body = polygon(p, {{0.24f, 0.43f}, {0.76f, 0.43f}, {0.84f, 0.74f}, {0.16f, 0.74f}});
  float lip = box(p, {0.5f, 0.76f}, {0.38f, 0.05f}, 0.03f);
  float clapper = circle(p, {0.5f, 0.87f}, 0.08f);
  float knob = circle(p, {0.5f, 0.15f}, 0.05f);
  return unite(unite(unite(dome, body), unite(lip, clapper)), knob);
}

float info(Vec p, float) {
  // Dot and stem are cut out of the disc, so what lies behind the icon shows through them.
  return cut(cut(disc(p), circle(p, {0.5f, 0.29f}, 0.075f)), segment(p, {0.5f, 0.45f}, {0.5f, 0.74f}, 0.065f));
}

float missedCall(Vec p, float px) {
  float w = stroke(0.05f, px);
  float bounce = polyline(p, {{0.2f, 0.1f}, {0.42f, 0.36f}, {0.74f, 0.12f}}, w);
  // The head's direction is that of the last leg, from (0.42, 0.36) to (0.74, 0.12). Its base
  // centre is (0.70, 0.15), so the line ends inside the head; move one and the other must follow.
  return unite(unite(handset(p, px), bounce), arrowHead(p, {0.86f, 0.03f}, {0.32f, -0.24f}, 0.2f));
}

float message(Vec p, float) {
  // The box ends at y 0.72 and the tail starts at 0.6, so the two merge into one shape before the
  // dots are cut out.
  float bubble = unite(box(p, {0.5f, 0.42f}, {0.44f, 0.3f}, 0.13f),
                       polygon(p, {{0.22f, 0.6f}, {0.44f, 0.6f}, {0.14f, 0.9f}}));
  float dots = unite(unite(circle(p, {0.29f, 0.42f}, 0.065f), circle(p, {0.5f, 0.42f}, 0.065f)),
                     circle(p, {0.71f, 0.42f}, 0.065f));
  return cut(bubble, dots);
}

float email(Vec p, float px) {
  float w = stroke(0.05f, px);
  float envelope = outline(box(p, {0.5f, 0.5f}, {0.42f, 0.28f}, 0.05f), w);
  // The flap ends just inside the envelope's upper corners, so that its stroke runs into the
  // outline.
  float flap = polyline(p, {{0.12f, 0.28f}, {0.5f, 0.56f}, {0.88f, 0.28f}}, w);
  return unite(envelope, flap);
}

float voiceMail(Vec p, float px) {
  float w = stroke(0.06f, px);
  float reels = unite(outline(circle(p, {0.27f, 0.52f}, 0.16f), w), outline(circle(p, {0.73f, 0.52f}, 0.16f), w));
  // The line runs at y 0.68, the lowest point of both reels: 0.52 + 0.16.
  return unite(reels, segment(p, {0.27f, 0.68f}, {0.73f, 0.68f}, w));
}

float alarm(Vec p, float px) {
  Vec centre{0.5f, 0.56f};
  float w = stroke(0.055f, px);
  float face = outline(circle(p, centre, 0.31f), w);
  float hands = unite(segment(p, centre, {0.5f, 0.38f}, w), segment(p, centre, {0.63f, 0.64f}, w));
  // Cutting with a circle of 0.42 around the face of 0.31 trims the bells to caps that stand off
  // from the rim.
  float bells = cut(unite(circle(p, {0.19f, 0.2f}, 0.15f), circle(p, {0.81f, 0.2f}, 0.15f)), circle(p, centre, 0.42f));
  float legs = unite(segment(p, {0.3f, 0.85f}, {0.22f, 0.95f}, w), segment(p, {0.7f, 0.85f}, {0.78f, 0.95f}, w));
  return unite(unite(face, hands), unite(bells, legs));
}

float calendar(Vec p, float px) {
  float w = stroke(0.05f, px);
  float page = outline(box(p, {0.5f, 0.56f}, {0.4f, 0.35f}, 0.06f), w);
  float header = box(p, {0.5f, 0.3f}, {0.4f, 0.09f}, 0.04f);
  float rings = unite(segment(p, {0.32f, 0.08f}, {0.32f, 0.24f}, w), segment(p, {0.68f, 0.08f}, {0.68f, 0.24f}, w));
  // A distance far from everything: the first unite simply takes the first day.
  float days = 1e9f;
  for (float y : {0.55f, 0.74f}) {
    for (float x : {0.3f, 0.5f, 0.7f}) days = unite(days, box(p, {x, y}, {0.06f, 0.055f}));
  }
  return unite(unite(page, header), unite(rings, days));
}

float missedEvent(Vec p, float) {
  return cut(cut(disc(p), segment(p, {0.5f, 0.24f}, {0.5f, 0.55f}, 0.07f)), circle(p, {0.5f, 0.73f}, 0.075f));
}

float warning(Vec p, float) {
  // Taking 0.04 off the distance grows the triangle by that much, so its base lies at y 0.90 and
  // not 0.86.
  float triangle = polygon(p, {{0.5f, 0.12f}, {0.92f, 0.86f}, {0.08f, 0.86f}}) - 0.04f;
  return cut(cut(triangle, segment(p, {0.5f, 0.38f}, {0.5f, 0.6f}, 0.06f)), circle(p, {0.5f, 0.74f}, 0.065f));
}

float question(Vec p, float) {
  // The arc runs three quarters round, from the left over the top to the bottom at 450 degrees. It
  // ends at y 0.37 + 0.14 = 0.51, where the short stem begins.
  float hook = unite(arc(p, {0.5f, 0.37f}, 0.14f, 180, 450, 0.065f), segment(p, {0.5f, 0.51f}, {0.5f, 0.58f}, 0.065f));
  return cut(cut(disc(p), hook), circle(p, {0.5f, 0.74f}, 0.07f));
}

float error(Vec p, float) {
  float cross = unite(segment(p, {0.34f, 0.34f}, {0.66f, 0.66f}, 0.07f), segment(p, {0.66f, 0.34f}, {0.34f, 0.66f}, 0.07f));
  return cut(disc(p), cross);
}

float ok(Vec p, float) {
  // The tick has a fixed width, as it is a gap in the disc and not a stroke of its own.
  return cut(disc(p), polyline(p, {{0.28f, 0.52f}, {0.44f, 0.68f}, {0.73f, 0.36f}}, 0.07f));
}

float bluetooth(Vec p, float px) {
  // One unbroken line: from the left down to the right, to the foot, up the stem, then down from
  // the top to the right and back to the left. The stem at 0.35 is the middle of the 0.7 wide
  // cell.
  return polyline(p, {{0.14f, 0.3f}, {0.54f, 0.66f}, {0.35f, 0.86f}, {0.35f, 0.14f}, {0.54f, 0.34f}, {0.14f, 0.7f}},
                  stroke(0.055f, px));
}

float headset(Vec p, float px) {
  // The half circle ends at y 0.56, inside the cups, whose tops are at 0.52.
  float band = arc(p, {0.5f, 0.56f}, 0.36f, 180, 360, stroke(0.06f, px));
  float cups = unite(box(p, {0.17f, 0.7f}, {0.1f, 0.18f}, 0.06f), box(p, {0.83f, 0.7f}, {0.1f, 0.18f}, 0.06f));
  return unite(band, cups);
}

float battery(Vec p, float px) {
  float w = stroke(0.05f, px);
  float shell = outline(box(p, {0.5f, 0.5f}, {0.4f, 0.23f}, 0.06f), w);
  // The nub reaches to x 1.01, which is why the table makes this icon 1.05 wide.
  float nub = box(p, {0.96f, 0.5f}, {0.05f, 0.1f}, 0.02f);
  float charge = box(p, {0.5f, 0.5f}, {0.29f, 0.12f});
  return unite(unite(shell, nub), charge);
}

float music(Vec p, float px) {
  float w = stroke(0.045f, px);
  float heads = unite(ellipse(p, {0.27f, 0.77f}, 0.15f, 0.11f), ellipse(p, {0.7f, 0.68f}, 0.15f, 0.11f));
  // The stems stand a little inside the right edge of each head, 0.38 against 0.42, so they join
  // without a notch.
  float stems = unite(segment(p, {0.38f, 0.76f}, {0.38f, 0.22f}, w), segment(p, {0.81f, 0.67f}, {0.81f, 0.12f}, w));
  float beam = polygon(p, {{0.34f, 0.18f}, {0.85f, 0.06f}, {0.85f, 0.22f}, {0.34f, 0.34f}});
  return unite(unite(heads, stems), beam);
}

float radio(Vec p, float px) {
  float body = box(p, {0.5f, 0.64f}, {0.43f, 0.27f}, 0.07f);
  // A ring. Cut out of the body below, it leaves the speaker's centre solid.
  float speaker = cut(circle(p, {0.31f, 0.64f}, 0.14f), circle(p, {0.31f, 0.64f}, 0.05f));
  float dial = unite(segment(p, {0.6f, 0.56f}, {0.8f, 0.56f}, 0.035f), segment(p, {0.6f, 0.72f}, {0.8f, 0.72f}, 0.035f));
  float antenna = unite(segment(p, {0.2f, 0.37f}, {0.76f, 0.1f}, stroke(0.04f, px)), circle(p, {0.76f, 0.1f}, 0.055f));
  return unite(cut(cut(body, speaker), dial), antenna);
}

float charging(Vec p, float) {
  // The bolt spans x 0.12 to 0.63, so it is centred in its 0.75 wide cell.
  return polygon(p, {{0.37f, 0.04f}, {0.62f, 0.04f}, {0.46f, 0.4f}, {0.63f, 0.4f}, {0.26f, 0.96f}, {0.34f, 0.53f}, {0.12f, 0.53f}});
}

float keyLock(Vec p, float px) {
  float w = stroke(0.07f, px);
  float body = box(p, {0.5f, 0.68f}, {0.34f, 0.25f}, 0.07f);
  // The legs go down to y 0.5, past the body's top at 0.43, so the shackle joins the body.
  float shackle = unite(arc(p, {0.5f, 0.38f}, 0.2f, 180, 360, w),
                        unite(segment(p, {0.3f, 0.38f}, {0.3f, 0.5f}, w), segment(p, {0.7f, 0.38f}, {0.7f, 0.5f}, w)));
  float keyhole = unite(circle(p, {0.5f, 0.63f}, 0.075f), segment(p, {0.5f, 0.63f}, {0.5f, 0.79f}, 0.035f));
  return unite(cut(body, keyhole), shackle);
}

float silent(Vec p, float px) {
  Vec from{0.12f, 0.08f}, to{0.88f, 0.92f};
  // The gap is 0.07 wider than the slash on either side, which keeps the slash apart from the
  // bell. It must be cut before the slash is added, or it would remove the slash as well.
  float gap = segment(p, from, to, stroke(0.055f, px) + 0.07f);
  return unite(cut(bell(p), gap), segment(p, from, to, stroke(0.055f, px)));
}

float signal(Vec p, float) {
  float bars = 1e9f;
  for (int bar = 0; bar < 4; ++bar) {
    // Heights go 0.2, 0.4, 0.6, 0.8. The box takes half sizes around a centre, so a centre at 0.9
    // - height / 2 stands all bars on y 0.9.
    float height = 0.2f + 0.2f * bar;
    bars = unite(bars, box(p, {0.2f + 0.2f * bar, 0.9f - height / 2}, {0.07f, height / 2}, 0.02f));
  }
  return bars;
}

float vibrate(Vec p, float px) {
  float w = stroke(0.045f, px);
  float phone = outline(box(p, {0.5f, 0.5f}, {0.19f, 0.36f}, 0.06f), w);
  float left = polyline(p, {{0.14f, 0.28f}, {0.06f, 0.39f}, {0.14f, 0.5f}, {0.06f, 0.61f}, {0.14f, 0.72f}}, w);
  // The left zigzag mirrored about x 0.5: 0.14 becomes 0.86 and 0.06 becomes 0.94.
  float right = polyline(p, {{0.86f, 0.28f}, {0.94f, 0.39f}, {0.86f, 0.5f}, {0.94f, 0.61f}, {0.86f, 0.72f}}, w);
  return unite(phone, unite(left, right));
}

float star(Vec p, float) {
  // Points and notches in turn, 36 degrees apart, starting straight up. The centre is at 0.54
  // because the lower points reach down only about 0.38, against 0.47 for the top one: the star
  // spans 0.07 to 0.92.
  std::array<Vec, 10> points;
  for (int i = 0; i < 10; ++i) {
    float radius = i % 2 ? 0.2f : 0.47f;
    float angle = -1.5707963f + i * 0.62831853f;
    points[size_t(i)] = {0.5f + radius * std::cos(angle), 0.54f + radius * std::sin(angle)};
  }
  return polygon(p, points);
}

// Sampling 0.2 further down moves the picture up by 0.2, to about the middle of the cell.
float call(Vec p, float px) { return handset(p + Vec{0, 0.2f}, px); }
float ringing(Vec p, float) { return bell(p); }
float separator(Vec p, float) { return circle(p, {0.18f, 0.5f}, 0.075f); }
float unknown(Vec p, float px) { return outline(box(p, {0.3f, 0.5f}, {0.2f, 0.34f}), stroke(0.04f, px)); }

// A shape gets a point in cell units and px, the size of one pixel in those units, and returns its
// distance in units, negative inside.
struct IconShape {
  uint32_t number;
  const char* name;
  float width;  // in units of the height
  float (*shape)(Vec p, float px);
};

// Numbers 0x01..0x13 follow the phone's event indicators of the same number, so a settings file
// that gives indicator nn the icon nn shows the matching picture.
constexpr std::array<IconShape, 26> kIcons = {{
    {0x00, "info", 1, info},
    {0x01, "missed call", 1, missedCall},
    {0x02, "message", 1, message},
    {0x03, "e-mail", 1, email},
    {0x04, "voice mail", 1, voiceMail},
    {0x05, "alarm", 1, alarm},
    {0x06, "calendar", 1, calendar},
    {0x07, "missed event", 1, missedEvent},
    {0x08, "warning", 1, warning},
    {0x09, "bluetooth", 0.7f, bluetooth},
    {0x0A, "headset", 1, headset},
    {0x0B, "battery", 1.05f, battery},
    {0x0C, "vibrate", 1, vibrate},
    {0x0D, "call", 1, call},
    {0x0E, "ringing", 1, ringing},
    {0x0F, "music", 1, music},
    {0x10, "radio", 1, radio},
    {0x11, "charging", 0.75f, charging},
    {0x12, "key lock", 1, keyLock},
    {0x13, "silent", 1, silent},
    {0x14, "signal", 1, signal},
    {0x15, "question", 1, question},
    {0x16, "error", 1, error},
    {0x17, "done", 1, ok},
    {0x18, "star", 1, star},
    {0x20, "separator", 0.36f, separator},
}};

// Stands outside kIcons, so iconTable doesn't list it and its number 0 doesn't clash with info.
constexpr IconShape kUnknown{0, "unknown", 0.6f, unknown};

const IconShape& shapeOf(uint32_t number) {
  for (const IconShape& icon : kIcons) {
    if (icon.number == number) return icon;
  }
  return kUnknown;
}

}  // namespace

std::span<const IconInfo> iconTable() {
  // Built on the first call and kept for the rest of the program, so the span handed out stays
  // valid.
  static const auto table = [] {
    std::array<IconInfo, kIcons.size()> infos{};
    for (size_t i = 0; i < kIcons.size(); ++i) infos[i] = {kIcons[i].number, kIcons[i].name};
    return infos;
  }();
  return table;
}

int iconWidth(uint32_t iconNumber, int height) {
  if (iconNumber == kIconNone || height < 1) return 0;
  // At least one pixel, however low the icon. The separator at height 20 is 0.36 * 20 = 7.2, so 7
  // pixels wide.
  return std::max(1, int(std::lround(shapeOf(iconNumber).width * float(height))));
}

IconMask renderIcon(uint32_t number, int height) {
  IconMask mask;
  mask.width = iconWidth(number, height);
  if (mask.width == 0) return mask;
  mask.height = height;
  mask.coverage.resize(size_t(mask.width) * height);
  const IconShape& icon = shapeOf(number);
  const float unit = float(height), px = 1.0f / unit;
  // Icons narrower or wider than their design are centred in their cell.
  const float shift = (float(mask.width) - icon.width * unit) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      // The pixel's centre in cell units. For the separator at height 20, shift is (7 - 7.2) / 2 =
      // -0.1, so column 0 samples x at 0.6 / 20 = 0.03.
      Vec p{(float(x) + 0.5f - shift) * px, (float(y) + 0.5f) * px};
      // The distance is turned back from units into pixels, so that the soft edge is as wide at
      // every height.
      float covered = coverage(icon.shape(p, px) * unit);
      mask.coverage[size_t(y) * mask.width + x] = uint8_t(std::lround(covered * 255));
    }
  }
  return mask;
}

}  // namespace fw::display
