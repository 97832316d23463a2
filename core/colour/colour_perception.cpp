/*
 * Converts 8-bit sRGB to CIELAB through lookup tables of linear light. For LookAt it also carries
 * derivatives along the same chain (sRGB decode, XYZ, CIELAB's f) to give the Jacobian of L, a, b
 * per channel level, plus a weighted version of it. The constructor fills both tables; Lab and
 * LookAt only read them.
 */
#include "colour/colour_perception.h"

#include <algorithm>
#include <cmath>

namespace lorvane {

namespace {

// Linear sRGB to XYZ, each row divided by the white's coordinate.
constexpr float kToXyz[3][3] = {{0.4124f / 0.95047f, 0.3576f / 0.95047f, 0.1805f / 0.95047f},
                                {0.2126f, 0.7152f, 0.0722f},
                                {0.0193f / 1.08883f, 0.1192f / 1.08883f, 0.9505f / 1.08883f}};

// CIELAB's f of each XYZ coordinate, and its slope there.
void Compress(const float linear[3], float f[3], float slope[3]) {
  // kEdge is (6/29) cubed, where the cube root meets CIELAB's straight segment; kSlope is that
  // segment's slope per unit of v.
  constexpr float kEdge = 216.0f / 24389.0f, kSlope = 24389.0f / 27.0f / 116.0f;
  for (int i = 0; i < 3; ++i) {
    // The rows are already divided by the white, so white gives v = 1 and f = 1, hence L 100 and
    // a, b 0.
    const float v = kToXyz[i][0] * linear[0] + kToXyz[i][1] * linear[1] + kToXyz[i][2] * linear[2];
    if (v > kEdge) {
      f[i] = std::cbrt(v);
      slope[i] = 1.0f / (3.0f * f[i] * f[i]);
    } else {
      f[i] = kSlope * v + 16.0f / 116.0f;
      slope[i] = kSlope;
    }
  }
}

void LabOf(const float f[3], float lab[3]) {
  lab[0] = 116.0f * f[1] - 16.0f;
  lab[1] = 500.0f * (f[0] - f[1]);
  lab[2] = 200.0f * (f[1] - f[2]);
}

}  // namespace

ColourPerception::ColourPerception() {
  for (int v = 0; v < 256; ++v) {
    const double u = v / 255.0;
    linear_[v] = float(u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4));
    // Derivative of the decode with respect to u, divided by 255 to give the change of linear
    // light per level.
    slope_[v] = float((u <= 0.04045 ? 1 / 12.92 : 2.4 / 1.055 * std::pow((u + 0.055) / 1.055, 1.4)) / 255.0);
  }
}

void ColourPerception::Lab(int r, int g, int b, float lab[3]) const {
  const float linear[3] = {linear_[r], linear_[g], linear_[b]};
  float f[3], slope[3];
  Compress(linear, f, slope);
  LabOf(f, lab);
}

void ColourPerception::LookAt(int r, int g, int b, Look& look) const {
  const float linear[3] = {linear_[r], linear_[g], linear_[b]};
  const float step[3] = {slope_[r], slope_[g], slope_[b]};
  float f[3], slope[3];
  Compress(linear, f, slope);
  LabOf(f, look.lab);
  float df[3][3];  // change of each f per step of each channel
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) df[i][j] = slope[i] * kToXyz[i][j] * step[j];
  float* const jl = look.jacobian;
  float* const ja = look.jacobian + 3;
  float* const jb = look.jacobian + 6;
  for (int j = 0; j < 3; ++j) {
    jl[j] = 116.0f * df[1][j];
    ja[j] = 500.0f * (df[0][j] - df[1][j]);
    jb[j] = 200.0f * (df[1][j] - df[2][j]);
  }
  const float chroma = std::sqrt(look.lab[1] * look.lab[1] + look.lab[2] * look.lab[2]);
  const float l50 = (look.lab[0] - 50.0f) * (look.lab[0] - 50.0f);
  // At L = 50, sl is 1; at L = 100, l50 = 2500 and sl is about 1.75, so lightness steps count less
  // there.
  const float sl = 1.0f + 0.015f * l50 / std::sqrt(20.0f + l50);
  const float sc = 1.0f + 0.045f * chroma;
  const float sh = 1.0f + 0.015f * chroma;
  look.wl = 1 / (sl * sl), look.wc = 1 / (sc * sc), look.wh = 1 / (sh * sh);
  // Chroma runs outwards from the grey axis, hue around it; at grey any
  // pair of directions will do.
  float ua = 1.0f, ub = 0.0f;
  // Near zero chroma, a and b give no usable direction to divide by, so the a axis is used
  // instead.
  if (chroma > 1e-3f) ua = look.lab[1] / chroma, ub = look.lab[2] / chroma;
  for (int j = 0; j < 3; ++j) {
    look.seen[j] = jl[j] / sl;
    // The three rows of seen hold lightness, the part along the chroma direction, and the part at
    // right angles to it (hue), each divided by its weighting.
    look.seen[3 + j] = (ua * ja[j] + ub * jb[j]) / sc;
    look.seen[6 + j] = (ua * jb[j] - ub * ja[j]) / sh;
  }
}

}  // namespace lorvane
