/*
 * Lays out a 120 x 82 pixel board from the constants and paints it onto a new canvas. Cells are
 * painted one after another: background, then digit, then the smiley if the cell is the chosen
 * one. Later shapes cover earlier ones, so the call order decides what stays visible.
 */
#include "board.h"

#include <cstdint>

namespace grinzap_pictures {
namespace {

constexpr int kColumns = 3;
constexpr int kCellSize = 34;
constexpr int kGap = 4;
constexpr int kMargin = 5;
constexpr int kWidth = 2 * kMargin + kColumns * kCellSize + (kColumns - 1) * kGap;
constexpr int kHeight = 2 * kMargin + 2 * kCellSize + kGap;

constexpr Color kFrame{40, 52, 78, 255};
constexpr Color kCell{92, 128, 176, 255};
constexpr Color kDigit{214, 228, 246, 255};
constexpr Color kFace{255, 206, 38, 255};
constexpr Color kFeature{60, 36, 8, 255};

// 3x5 glyphs of the key digits 1 to 6, one row per byte, bit 2 the left column.
constexpr std::uint8_t kDigits[kCells][5] = {
    {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7},
};

void DrawSmiley(Canvas& canvas, double cx, double cy) {
  constexpr double kRadius = 12.5;
  canvas.FillCircle(cx, cy, kRadius + 1.2, kFeature);
  canvas.FillCircle(cx, cy, kRadius, kFace);
  canvas.FillCircle(cx - 4.5, cy - 3.5, 2.0, kFeature);
  canvas.FillCircle(cx + 4.5, cy - 3.5, 2.0, kFeature);
  canvas.FillLowerArc(cx, cy + 0.5, 7.0, 2.2, kFeature);
}

}  // namespace

Canvas DrawBoard(int cell) {
  Canvas canvas(kWidth, kHeight, kFrame);
  for (int n = 1; n <= kCells; n++) {
    // Cell 5 has n - 1 = 4, so column 1, row 1, and its corner is at 5 + 38 = 43 both ways.
    int x = kMargin + ((n - 1) % kColumns) * (kCellSize + kGap);
    int y = kMargin + ((n - 1) / kColumns) * (kCellSize + kGap);
    canvas.FillRoundedRect(x, y, kCellSize, kCellSize, 5, kCell);
    canvas.FillGlyph(kDigits[n - 1], 5, x + 3, y + 3, 2, kDigit);
    // The smiley comes after the digit because its rim overlaps the digit's lower right corner.
    if (n == cell) DrawSmiley(canvas, x + kCellSize / 2.0 + 1.5, y + kCellSize / 2.0 + 1.5);
  }
  return canvas;
}

}  // namespace grinzap_pictures
