/*
 * Computes how far a point lies from the edge of basic shapes, as stateless arithmetic on the
 * point and the shape's parameters. Stroked shapes measure to their centre line and then subtract
 * half the stroke's width, which also rounds their ends. A polyline is the nearest of its
 * segments, while a polygon finds size and sign separately.
 */
#include "firmware/display/sdf.h"

#include <numbers>

namespace fw::display::sdf {

float circle(Vec p, Vec centre, float radius) { return length(p - centre) - radius; }

float ellipse(Vec p, Vec centre, float rx, float ry) {
  Vec q = p - centre;
  Vec scaled{q.x / rx, q.y / ry};
  float k = length(scaled);
  // At the centre k and the gradient are both zero, and the formula below would answer 0, as if on
  // the outline.
  if (k == 0) return -std::min(rx, ry);
  Vec gradient{q.x / (rx * rx), q.y / (ry * ry)};
  // k is 1 on the outline, and the gradient turns its excess into a length: radii 4 and 2 with q =
  // (6, 0) give 1.5 * 0.5 / 0.375 = 2.
  return k * (k - 1) / std::max(length(gradient), 1e-6f);
}

float box(Vec p, Vec centre, Vec half, float cornerRadius) {
  Vec q{std::abs(p.x - centre.x) - half.x + cornerRadius, std::abs(p.y - centre.y) - half.y + cornerRadius};
  Vec outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
  return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - cornerRadius;
}

float segment(Vec p, Vec a, Vec b, float halfWidth) {
  Vec pa = p - a, ba = b - a;
  float along = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-12f), 0.0f, 1.0f);
  return length(pa - ba * along) - halfWidth;
}

float polyline(Vec p, std::initializer_list<Vec> points, float halfWidth) {
  float distance = 1e9f;
  for (auto it = points.begin(); it + 1 < points.end(); ++it) {
    distance = std::min(distance, segment(p, it[0], it[1], halfWidth));
  }
  return distance;
}

// Nearest edge for the size, crossings of a ray to the right for the sign.
float polygon(Vec p, std::span<const Vec> corners) {
  const Vec* v = corners.data();
  size_t count = corners.size();
  float nearest = 1e18f;
  bool inside = false;
  for (size_t i = 0, j = count - 1; i < count; j = i++) {
    Vec edge = v[i] - v[j], toPoint = p - v[j];
    float along = std::clamp(dot(toPoint, edge) / std::max(dot(edge, edge), 1e-12f), 0.0f, 1.0f);
    Vec off = toPoint - edge * along;
    nearest = std::min(nearest, dot(off, off));
    // Counting only one end of an edge as above the ray makes a shared corner count once, and
    // skips level edges, so edge.y is not zero in the division.
    if ((v[i].y > p.y) != (v[j].y > p.y)) {
      float crossX = v[j].x + (p.y - v[j].y) * edge.x / edge.y;
      if (p.x < crossX) inside = !inside;
    }
  }
  float distance = std::sqrt(nearest);
  return inside ? -distance : distance;
}

float arc(Vec p, Vec centre, float radius, float fromDegrees, float toDegrees, float halfWidth) {
  Vec q = p - centre;
  float degrees = std::atan2(q.y, q.x) * 180.0f / std::numbers::pi_v<float>;
  float span = toDegrees - fromDegrees;
  // Adding 720 keeps fmod's argument positive. For an arc from 270 to 360, a point straight up has
  // degrees -90, giving 360 and so offset 0.
  float offset = std::fmod(degrees - fromDegrees + 720.0f, 360.0f);
  if (offset <= span) return std::abs(length(q) - radius) - halfWidth;
  auto end = [&](float angle) {
    float radians = angle * std::numbers::pi_v<float> / 180.0f;
    return centre + Vec{std::cos(radians), std::sin(radians)} * radius;
  };
  return std::min(length(p - end(fromDegrees)), length(p - end(toDegrees))) - halfWidth;
}

}  // namespace fw::display::sdf
