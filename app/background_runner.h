// The command layer's background work on Qt's thread pool, its results
// handed back through the event loop of the window's thread.
#pragma once

#include "editor/save_size.h"

namespace lorvane {

class QtBackgroundRunner : public BackgroundRunner {
 public:
  void Run(std::function<void()> work, std::function<void()> done) override;
};

}  // namespace lorvane
