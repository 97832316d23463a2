// UndoHistory: the editor's steps back and forth over its one document.
//
// The history is a line of document states: the first is the document as it
// was opened or made new, and each later one what a step (a user's action,
// named for the Undo and Redo hints) left. A state is the document's
// animation-wide values and one record per frame (model/document_state.h);
// a frame that a step did not change keeps its record, so a state costs a
// pointer per frame plus the frames its step changed, and rasters are
// shared, never copied.
//
// Undo and Redo rebuild the document from the state before or after: a
// frame whose record is the one wanted is moved into place, keeping its
// decoded picture; any other is made from its record.
//
// Consecutive edits of one control (the same merge key) become one step
// while that step is open; any other step, Undo, Redo, a save or the
// layer's CloseStep closes it. The history is held within a memory budget by
// dropping its oldest steps. The save point is the state last opened or
// saved: the document is unmodified exactly when it is there.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/document_state.h"

namespace lorvane {

class GIFFrame;
class GIFImage;
class GIFItem;

class UndoHistory {
 public:
  static constexpr size_t kDefaultBudget = size_t(256) << 20;

  // Starts with the document as it is, which is also the saved state.
  explicit UndoHistory(GIFImage& document);
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Forgets every step: the document as it is now is the only state, and
  // the saved one.
  void Clear();
  // Takes into the present state what changed without a step: the current
  // frame, and what saving brings up to date (the blocks a file needs).
  void Refresh();
  // After a change: the document as it is now becomes a new step named
  // label, after the present state; steps that could be redone are
  // forgotten. With a merge key equal to the open step's, the change joins
  // that step instead (and a step that comes back to the state before it is
  // dropped). False when the document did not change: no step.
  bool Record(const std::string& label, const std::string& mergeKey = {});
  // The open step takes no more edits.
  void CloseStep() { open_ = false; }

  bool CanUndo() const { return position_ > 0; }
  bool CanRedo() const { return position_ + 1 < states_.size(); }
  // The names of the steps Undo and Redo would take back or do again; empty
  // when there is none.
  std::string UndoLabel() const;
  std::string RedoLabel() const;
  // The document becomes the state before, or after, the present one. Does
  // not notify. Nothing when there is no such state.
  void Undo();
  void Redo();

  // The document, as it is now, was saved.
  void MarkSaved();
  bool AtSavePoint() const { return savePoint_ == position_; }

  // The memory the history may hold, in bytes; the oldest steps are dropped
  // beyond it (at once, when it is lowered). The present state is never
  // dropped.
  size_t Budget() const { return budget_; }
  void SetBudget(size_t bytes);
  // The memory the history holds: its states, the frame records no longer
  // in the document or changed since, and the rasters only the history
  // keeps alive (counted whole, also where their bytes are a part of a file
  // read that other frames still hold).
  size_t Bytes() const;
  int UndoSteps() const { return static_cast<int>(position_); }
  int RedoSteps() const { return static_cast<int>(states_.size() - position_ - 1); }

 private:
  struct State {
    explicit State(DocumentValues v) : values(std::move(v)) {}
    DocumentValues values;
    std::vector<std::shared_ptr<const FrameState>> frames;
    std::string label;     // of the step that led here; empty for the first state
    std::string mergeKey;  // of that step's edits; empty when they do not merge
  };

  // The document as it is now; records of frames that did not change since
  // they were recorded are reused.
  State Capture(const State& previous) const;
  static bool Same(const State& a, const State& b);
  // Whether the document holds what state says (its records describe the
  // frames, whatever records the frames were last given).
  bool DocumentIs(const State& state) const;
  // The document's frames are those of state (after a capture or restore).
  void Remember(const State& state);
  void Restore(const State& state);
  void Push(State state);
  void PopBack();
  void DropOldest();
  void Replace(size_t index, State state);
  void Count(const State& state, int delta);
  void KeepWithinBudget();
  size_t StateBytes(const State& state) const;

  GIFImage& document_;
  std::deque<State> states_;
  size_t position_ = 0;
  std::optional<size_t> savePoint_;  // none once the saved state is gone
  bool open_ = false;
  size_t budget_ = kDefaultBudget;

  // What each frame of the document was last recorded as.
  std::unordered_map<const GIFFrame*, std::shared_ptr<const FrameState>> recorded_;
  std::unordered_set<const GIFItem*> liveItems_;
  // How many states hold each record, and how many distinct records each
  // raster; their memory is counted once.
  std::unordered_map<const FrameState*, int> recordUses_;
  std::unordered_map<const GIFItem*, int> itemUses_;
  size_t stateBytes_ = 0;
  size_t recordBytes_ = 0;
};

}  // namespace lorvane
