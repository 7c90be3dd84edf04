// An RGBA raster with the few antialiased shapes the board pictures need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grinzap_pictures {

struct Color {
  std::uint8_t r, g, b, a;
};

class Canvas {
 public:
  Canvas(int width, int height, Color background);

  int width() const { return width_; }
  int height() const { return height_; }

  // Shapes take pixel-space coordinates; edges are antialiased by supersampling.
  void FillRoundedRect(double x, double y, double w, double h, double radius, Color color);
  void FillCircle(double cx, double cy, double radius, Color color);
  // The lower half of a ring: the smiley's mouth.
  void FillLowerArc(double cx, double cy, double radius, double thickness, Color color);
  // One block of size x size pixels per set bit of a glyph row pattern (bit 2 = left column).
  void FillGlyph(const std::uint8_t* rows, int row_count, int x, int y, int size, Color color);

  // Writes the raster as a PNG; false when the file cannot be written.
  bool WritePng(const std::string& path) const;

 private:
  template <typename Inside>
  void Cover(double x0, double y0, double x1, double y1, Color color, Inside inside);
  void Blend(int x, int y, Color color, double coverage);

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace grinzap_pictures
