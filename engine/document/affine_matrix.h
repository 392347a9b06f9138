#pragma once
// Affine matrices as six floats a b c d e f in row-vector order: a point (x, y) maps to
// (a·x + c·y + e, b·x + d·y + f).

#include <array>
#include <optional>

namespace QvExtract {

using QvMatrix = std::array<float, 6>;

inline constexpr QvMatrix kIdentityMatrix{1, 0, 0, 1, 0, 0};

// A × B: A applied first, then B.
constexpr QvMatrix multiply_matrix(const QvMatrix& a, const QvMatrix& b) {
  return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
          a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
          a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

constexpr std::array<float, 2> transform_point(const QvMatrix& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// The inverse; none when the determinant is 0.
constexpr std::optional<QvMatrix> invert_matrix(const QvMatrix& m) {
  const auto [a, b, c, d, e, f] = m;
  const float det = a * d - b * c;
  if (det == 0) return std::nullopt;
  return QvMatrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

}  // namespace QvExtract
