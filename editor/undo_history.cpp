/*
 * Records the document as a line of states, each holding the animation-wide values and one shared
 * record per frame, with a position and an optional save point. Capture reuses the record of every
 * frame found in recorded_, so Same can compare states by record pointers. Record, Refresh, Undo
 * and Redo go through Capture, Replace, Push and PopBack, and Restore rebuilds the frames from a
 * state. Count keeps byte totals by counting each record and raster once, and KeepWithinBudget
 * drops the oldest states. Remember must follow every change of the document's frames so that
 * recorded_ matches them.
 */
#include "editor/undo_history.h"

#include "model/gif_frame.h"
#include "model/gif_image.h"

namespace lorvane {

UndoHistory::UndoHistory(GIFImage& document) : document_(document) { Clear(); }

void UndoHistory::Clear() {
  while (!states_.empty()) PopBack();
  recorded_.clear();
  // The first state's records are built from the frames themselves; none are reused.
  states_.emplace_back(DocumentValues(document_));
  State& first = states_.back();
  first.frames.reserve(size_t(document_.Count()));
  for (int i = 0; i < document_.Count(); ++i)
    first.frames.push_back(std::make_shared<const FrameState>(*document_.Frames(i)));
  Count(first, +1);
  position_ = 0;
  savePoint_ = 0;
  open_ = false;
  Remember(first);
}

UndoHistory::State UndoHistory::Capture(const State& previous) const {
  State state(DocumentValues(document_, &previous.values));
  state.frames.reserve(size_t(document_.Count()));
  for (int i = 0; i < document_.Count(); ++i) {
    const GIFFrame& frame = *document_.Frames(i);
    // The frame's last record, or null for a frame not seen before, is passed to FrameState::Of.
    const auto known = recorded_.find(&frame);
    state.frames.push_back(FrameState::Of(frame, known != recorded_.end() ? known->second : nullptr));
  }
  return state;
}

// Records are compared by pointer, so states are the same only when every frame kept its record.
bool UndoHistory::Same(const State& a, const State& b) { return a.frames == b.frames && a.values.SameAs(b.values); }

bool UndoHistory::DocumentIs(const State& state) const {
  // Unlike Same, this compares content through Describes, whichever record each frame holds.
  if (size_t(document_.Count()) != state.frames.size() || !DocumentValues(document_).SameAs(state.values)) return false;
  for (int i = 0; i < document_.Count(); ++i)
    if (!state.frames[size_t(i)]->Describes(*document_.Frames(i))) return false;
  return true;
}

void UndoHistory::Remember(const State& state) {
  recorded_.clear();
  liveItems_.clear();
  for (int i = 0; i < document_.Count() && size_t(i) < state.frames.size(); ++i) {
    recorded_[document_.Frames(i)] = state.frames[size_t(i)];
    liveItems_.insert(document_.Frames(i)->Item());
  }
}

void UndoHistory::Refresh() {
  State& present = states_[position_];
  State now = Capture(present);
  // When only the current frame changed, the present state takes the new index and no state is
  // replaced.
  if (Same(now, present)) {
    present.values.SetFrameIndex(document_.FrameIndex());
  } else {
    now.label = present.label;
    now.mergeKey = present.mergeKey;
    Replace(position_, std::move(now));
  }
  Remember(states_[position_]);
}

bool UndoHistory::Record(const std::string& label, const std::string& mergeKey) {
  State now = Capture(states_[position_]);
  if (Same(now, states_[position_])) {
    states_[position_].values.SetFrameIndex(document_.FrameIndex());
    Remember(states_[position_]);
    return false;
  }
  now.label = label;
  now.mergeKey = mergeKey;
  // Merging needs an open step with the same non-empty key, as the last state, not the first and
  // not the save point, so the saved state is never overwritten.
  const bool merge = open_ && !mergeKey.empty() && position_ > 0 && position_ + 1 == states_.size() &&
                     savePoint_ != position_ && states_[position_].mergeKey == mergeKey;
  // A merged edit that returns the document to the state before the step removes the step.
  if (merge && DocumentIs(states_[position_ - 1])) {
    // Typed back to what it was: the step is gone.
    PopBack();
    --position_;
    states_[position_].values.SetFrameIndex(document_.FrameIndex());
    open_ = false;
    Remember(states_[position_]);
    return true;
  }
  if (merge) {
    Replace(position_, std::move(now));
  } else {
    while (CanRedo()) PopBack();
    // Any states that could be redone are dropped before the push.
    Push(std::move(now));
    ++position_;
  }
  open_ = !mergeKey.empty();
  Remember(states_[position_]);
  // May drop the oldest states, never the present one.
  KeepWithinBudget();
  return true;
}

std::string UndoHistory::UndoLabel() const { return CanUndo() ? states_[position_].label : std::string(); }

std::string UndoHistory::RedoLabel() const { return CanRedo() ? states_[position_ + 1].label : std::string(); }

void UndoHistory::Undo() {
  if (!CanUndo()) return;
  // Refreshing first keeps in the present state what changed without a step, so leaving it and
  // coming back loses nothing.
  Refresh();
  open_ = false;
  --position_;
  Restore(states_[position_]);
}

void UndoHistory::Redo() {
  if (!CanRedo()) return;
  Refresh();
  open_ = false;
  ++position_;
  Restore(states_[position_]);
}

void UndoHistory::Restore(const State& state) {
  // Every frame comes out; those the state has as they are go back in,
  // with their decoded pictures.
  std::unordered_map<const FrameState*, std::unique_ptr<GIFFrame>> reusable;
  // Frames come out from the end; each with a known record is kept under that record, and the
  // others are destroyed with their unique_ptr.
  while (document_.Count() > 0) {
    std::unique_ptr<GIFFrame> frame = document_.TakeFrame(document_.Count() - 1);
    const auto known = recorded_.find(frame.get());
    if (known != recorded_.end()) reusable.emplace(known->second.get(), std::move(frame));
  }
  recorded_.clear();
  for (const auto& record : state.frames) {
    std::unique_ptr<GIFFrame> frame;
    const auto live = reusable.find(record.get());
    // Erasing means each live frame is used once; a second use of the same record gets a new
    // frame.
    if (live != reusable.end()) {
      frame = std::move(live->second);
      reusable.erase(live);
    } else {
      frame = record->MakeFrame(document_);
    }
    document_.InsertFrame(document_.Count(), std::move(frame));
  }
  state.values.ApplyTo(document_);
  Remember(state);
}

void UndoHistory::MarkSaved() {
  Refresh();
  open_ = false;
  savePoint_ = position_;
}

void UndoHistory::SetBudget(size_t bytes) {
  budget_ = bytes;
  KeepWithinBudget();
}

size_t UndoHistory::Bytes() const {
  size_t rasters = 0;
  // A raster is counted only while no frame of the document uses it.
  for (const auto& [item, uses] : itemUses_)
    if (!liveItems_.count(item) && item->ImageData) rasters += item->ImageData->Length();
  return stateBytes_ + recordBytes_ + rasters;
}

void UndoHistory::KeepWithinBudget() {
  while (position_ > 0 && Bytes() > budget_) DropOldest();
}

size_t UndoHistory::StateBytes(const State& state) const {
  return sizeof(State) + state.frames.capacity() * sizeof(state.frames.front()) + state.values.Bytes() +
         state.label.capacity() + state.mergeKey.capacity();
}

// Records and rasters are counted once, however many states hold them; the
// control block make_shared puts beside each record is counted with it.
void UndoHistory::Count(const State& state, int delta) {
  const size_t own = StateBytes(state);
  // Both totals are kept apart from the per-record uses, which change only on first add and last
  // removal.
  stateBytes_ = delta > 0 ? stateBytes_ + own : stateBytes_ - own;
  for (const auto& record : state.frames) {
    int& uses = recordUses_[record.get()];
    uses += delta;
    if (delta > 0 && uses == 1) {
      recordBytes_ += record->Bytes() + 2 * sizeof(void*);
      ++itemUses_[record->Item()];
    } else if (delta < 0 && uses == 0) {
      recordBytes_ -= record->Bytes() + 2 * sizeof(void*);
      recordUses_.erase(record.get());
      const auto item = itemUses_.find(record->Item());
      // A raster's count falls once per distinct record dropped, and it goes when its last record
      // goes.
      if (--item->second == 0) itemUses_.erase(item);
    }
  }
}

void UndoHistory::Push(State state) {
  Count(state, +1);
  states_.push_back(std::move(state));
}

void UndoHistory::PopBack() {
  Count(states_.back(), -1);
  states_.pop_back();
  // A save point past the end is gone, so AtSavePoint stays false until the next MarkSaved.
  if (savePoint_ && *savePoint_ >= states_.size()) savePoint_.reset();
}

void UndoHistory::DropOldest() {
  Count(states_.front(), -1);
  states_.pop_front();
  --position_;
  // Indices shift down by one; a save point on the dropped state is lost.
  if (savePoint_) savePoint_ = *savePoint_ == 0 ? std::nullopt : std::optional<size_t>(*savePoint_ - 1);
}

void UndoHistory::Replace(size_t index, State state) {
  // Adding the new state before removing the old keeps records they share above zero uses, so
  // those are never erased and counted again.
  Count(state, +1);
  Count(states_[index], -1);
  states_[index] = std::move(state);
}

}  // namespace lorvane
