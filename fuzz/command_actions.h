// The command fuzzer's input: a sequence of actions, each an opcode byte
// (taken modulo kActionCount) followed by its argument bytes. Shared by the
// target and the seed writer. Missing bytes read as 0.
#pragma once

#include <cstdint>

namespace lorvane::fuzz {

enum CommandAction : uint8_t {
  kOpen,              // fixture, answer (odd: Cancel), pending-input point (0: none), what is pressed then
  kNew,               // (fixture, unused), answer, pending-input point, what is pressed then
  kInsert,            // files - 1, fixture per file (kFixtureCount: a file saved before), pending point, press
  kSave,              // (unused), pending point, press
  kSaveAs,            // file (% 4 == 3: Cancel), pending point, press
  kUndo,
  kRedo,
  kDelete,
  kCut,
  kCopy,
  kPaste,             // pending point, press
  kMoveUp,
  kMoveDown,
  kGrayscale,         // pending point, press
  kSelectFrame,       // even: click box (b / 2) % 4; odd: scroll to (b / 2) % count
  kDelay,             // typed number
  kDisposal,          // item % 5 (4 is not an item)
  kOrigin,            // which (0 left, 1 top, 2 both), typed number(s)
  kTransparency,      // on
  kTransparentColor,  // palette entry + 1 (0: closed without OK)
  kComment,           // lines
  kFrameComment,      // lines
  kRepeats,           // boxes (1 loop, 2 forever, 4 count typed), typed number
  kBackground,        // palette entry + 1 (0: closed without OK)
  kCloseStep,
  kKeepFramesLook,    // on
  kUndoBudget,        // % 4: default, 1 byte, 4 KiB, 64 KiB
  kReductionMethod,   // method % 5
  kActionCount
};

// Typed numbers: a byte below 248 is itself; 248..254 are large or odd
// values; 255 is a text that is not a number.
// Pending-input presses (% 4): Esc, Undo, Delete, a delay typed.

// The fixtures, in CommandFixtures' order.
enum CommandFixture : uint8_t {
  kAnimationGif, kOptimizedGif, kCutGif, kPictureBmp, kIndexedBmp, kSingleGif, kNotGif, kFixtureCount
};

}  // namespace lorvane::fuzz
