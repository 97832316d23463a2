// The files the command fuzzer opens and inserts, made here and written to
// a folder of this process's own, removed when the process ends.
#pragma once

#include <string>
#include <vector>

namespace lorvane::fuzz {

class CommandFixtures {
 public:
  // The fixtures, in this order (inputs name them by number):
  //   animation.gif  two frames, local tables, transparency, a loop, comments
  //   optimized.gif  three frames as an optimiser writes them (sub-rectangles
  //                  over transparent pixels)
  //   cut.gif        three frames, cut off inside the second one's raster
  //   picture.bmp    a true-colour picture (reduced when inserted)
  //   indexed.bmp    a 16-colour picture (taken as it is)
  //   single.gif     one frame, version 87a
  //   not_gif.gif    a file that is not a GIF
  CommandFixtures();
  ~CommandFixtures();
  CommandFixtures(const CommandFixtures&) = delete;
  CommandFixtures& operator=(const CommandFixtures&) = delete;

  int Count() const { return static_cast<int>(paths_.size()); }
  const std::string& Path(int index) const { return paths_[static_cast<size_t>(index)]; }
  // Where Open's copy of a fixture goes (Save writes over it) and where
  // Save As writes.
  std::string OpenedPath() const;
  std::string SavedPath(int index) const;
  // Copies fixture index to OpenedPath().
  std::string CopyForOpening(int index) const;

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

}  // namespace lorvane::fuzz
