// The working memory of a codec, kept per thread and lent to one run at a
// time, so that a document's frames do not each pay for allocating, zeroing
// and faulting in fresh memory.
#pragma once

#include <memory>

namespace lorvane {

// Lends the thread's Scratch, or a fresh one when a run starts while another
// runs on the thread (from a progress handler, say). Scratch has a bool
// inUse and the hooks Lent(), called before the run, and Returned(), after
// it, for what must be set up or let go between runs.
template <class Scratch>
class ScratchLease {
 public:
  ScratchLease() {
    thread_local Scratch shared;
    if (shared.inUse) {
      own_ = std::make_unique<Scratch>();
      scratch_ = own_.get();
    } else {
      scratch_ = &shared;
    }
    scratch_->inUse = true;
    scratch_->Lent();
  }
  ~ScratchLease() {
    scratch_->inUse = false;
    scratch_->Returned();
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch& operator*() { return *scratch_; }

 private:
  std::unique_ptr<Scratch> own_;
  Scratch* scratch_;
};

}  // namespace lorvane
