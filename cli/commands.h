// The commands of lorvane-cli. Each returns the exit status; errors are
// thrown and reported by main.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "colour/pixel_format.h"

namespace lorvane::cli {

int Info(const std::string& path);
// info --json: the same as one JSON object.
int InfoJson(const std::string& path);
// edit IN.gif OUT.gif OPERATION..., or edit --batch DIR GIF... OPERATION...
int Edit(const std::vector<std::string>& args);
int Frames(const std::string& path, const std::string& dir);
int Make(const std::vector<std::string>& args);
int Resave(const std::string& in, const std::string& out, bool optimize);
int Reduce(const std::vector<std::string>& args);
int Render(const std::vector<std::string>& args);

// Wrong arguments: reported with the usage text and exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a whole decimal number in [low, high]; raises UsageError naming the
// option otherwise.
long ParseNumber(const std::string& text, long low, long high, const std::string& option);

// frequency, quantizing, truncate784, truncate666, tripel or grayscale;
// raises UsageError otherwise.
ReductionMethod ParseReductionMethod(const std::string& name);

// none, fs (or floyd-steinberg) or ordered; raises UsageError otherwise.
DitherMethod ParseDither(const std::string& name);

}  // namespace lorvane::cli
