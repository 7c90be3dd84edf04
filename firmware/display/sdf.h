// Signed distances for drawing smooth shapes: negative inside, positive outside, in the units of
// the point given. Icons and rounded panels are built from these and rasterised with coverage.
#pragma once
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>

namespace fw::display::sdf {

struct Vec {
  float x, y;
};
constexpr Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec operator*(Vec a, float k) { return {a.x * k, a.y * k}; }
constexpr float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec a) { return std::sqrt(dot(a, a)); }

inline float unite(float a, float b) { return std::min(a, b); }
inline float cut(float shape, float hole) { return std::max(shape, -hole); }
inline float intersect(float a, float b) { return std::max(a, b); }

float circle(Vec p, Vec centre, float radius);
// Ellipse with radii rx, ry (distance approximate, exact enough for anti-aliasing).
float ellipse(Vec p, Vec centre, float rx, float ry);
float box(Vec p, Vec centre, Vec half, float cornerRadius = 0);
float segment(Vec p, Vec a, Vec b, float halfWidth);
float polyline(Vec p, std::initializer_list<Vec> points, float halfWidth);
float polygon(Vec p, std::span<const Vec> corners);
inline float polygon(Vec p, std::initializer_list<Vec> corners) { return polygon(p, std::span(corners.begin(), corners.size())); }
// Part of a circle's outline from one angle to another, in degrees, clockwise on the screen
// (0 = right, 90 = down, 270 = up), with round ends.
float arc(Vec p, Vec centre, float radius, float fromDegrees, float toDegrees, float halfWidth);
// The outline of a shape given by its distance.
inline float outline(float distance, float halfWidth) { return std::abs(distance) - halfWidth; }

// Pixel coverage of a distance measured in pixels at the pixel's centre.
inline float coverage(float pixelDistance) { return std::clamp(0.5f - pixelDistance, 0.0f, 1.0f); }

}  // namespace fw::display::sdf
