// How the eye sees colours and their differences: 8-bit sRGB to CIELAB
// (D65 white), and near a colour, how large a small step of red, green or
// blue looks. Differences weigh lightness, chroma and hue apart, chroma and
// hue less at high chroma and lightness less far from mid-grey, as the eye
// judges them (the weights of CIEDE2000, without its hue rotation).
#pragma once

#include <algorithm>
#include <cmath>

namespace lorvane {

class ColourPerception {
 public:
  ColourPerception();

  // CIELAB of a colour, channels 0..255.
  void Lab(int r, int g, int b, float lab[3]) const;

  // How the neighbourhood of a colour is seen.
  struct Look {
    float lab[3];
    float jacobian[9];  // change of L, a, b (rows) per step of red, green, blue (columns)
    float seen[9];      // the same as weighted lightness, chroma and hue: a step's length here is its seen size
    float wl, wc, wh;   // weights of squared lightness, chroma and hue differences
  };
  void LookAt(int r, int g, int b, Look& look) const;

  // The difference seen between a colour near `look` (its CIELAB and
  // chroma) and another.
  static float Difference(const Look& look, const float lab[3], float chroma, const float other[3],
                          float otherChroma) {
    const float dl = other[0] - lab[0], da = other[1] - lab[1], db = other[2] - lab[2];
    const float dc = otherChroma - chroma;
    const float dh2 = std::max(0.0f, da * da + db * db - dc * dc);
    return std::sqrt(dl * dl * look.wl + dc * dc * look.wc + dh2 * look.wh);
  }

 private:
  float linear_[256];  // sRGB level to linear light
  float slope_[256];   // the change of linear light per level
};

}  // namespace lorvane
