// The palette entry nearest to a colour: the distance the reductions and the
// ditherings share, and an exact search over a set of colour points.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

namespace lorvane {

// Squared colour distances are weighted for the eye: green counts most, blue
// least.
inline constexpr int kRedWeight = 3, kGreenWeight = 4, kBlueWeight = 2;

template <class T>
T WeightedDistance(T dr, T dg, T db) {
  return kRedWeight * dr * dr + kGreenWeight * dg * dg + kBlueWeight * db * db;
}

// The exact nearest of a set of points, T being int or double; of equally
// near points the one added first. The search walks the points in order of
// green outwards from the colour's green, and stops once green alone puts a
// point farther than the best found. A guess at the answer bounds the walk
// from the start.
template <class T>
class NearestPoint {
 public:
  // Points are numbered from 0 in the order added; Sort once after the last.
  void Add(T r, T g, T b) { byIndex_.push_back({g, r, b, static_cast<int>(byIndex_.size())}); }
  void Sort() {
    sorted_ = byIndex_;
    // Ties in green keep the order added, so equal points give the lower index.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Point& a, const Point& b) { return a.g < b.g; });
  }

  // guess: a point's number, or -1. At least one point must have been added.
  int Find(T r, T g, T b, int guess = -1) const {
    const int n = static_cast<int>(sorted_.size());
    int up = static_cast<int>(std::lower_bound(sorted_.begin(), sorted_.end(), g,
                                               [](const Point& p, T value) { return p.g < value; }) -
                              sorted_.begin());
    int down = up - 1;
    int best = 0;
    T bestDistance = std::numeric_limits<T>::max();
    auto consider = [&](const Point& p) {
      const T distance = WeightedDistance<T>(r - p.r, g - p.g, b - p.b);
      if (distance < bestDistance || (distance == bestDistance && p.index < best)) {
        bestDistance = distance;
        best = p.index;
      }
    };
    if (guess >= 0) consider(byIndex_[static_cast<size_t>(guess)]);
    // A side that has run out never has the smaller gap, so its stand-in is
    // never squared.
    constexpr T kNone = std::numeric_limits<T>::max() / 8;
    while (up < n || down >= 0) {
      const T upGap = up < n ? sorted_[static_cast<size_t>(up)].g - g : kNone;
      const T downGap = down >= 0 ? g - sorted_[static_cast<size_t>(down)].g : kNone;
      const bool goUp = upGap <= downGap;
      const T gap = goUp ? upGap : downGap;
      if (kGreenWeight * gap * gap > bestDistance) break;
      consider(goUp ? sorted_[static_cast<size_t>(up++)] : sorted_[static_cast<size_t>(down--)]);
    }
    return best;
  }

 private:
  struct Point {
    T g, r, b;
    int index;
  };
  std::vector<Point> byIndex_;
  std::vector<Point> sorted_;
};

}  // namespace lorvane
