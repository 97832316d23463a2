/*
 * Counts the bytes a save would write by saving a document copy into a stream that keeps only a
 * length, turns those counts into status-line text, and runs the counts in the background.
 * SaveSizeCounter takes a snapshot on the window's thread. The runner's work saves it into a
 * CountingStream that watches the shared generation, and done hands the result to Finished.
 * Finished keeps the result only if the generation has not moved, and Show rebuilds the text and
 * calls show when it changed. Update bumps the generation, so running counts throw EAbort at their
 * next write and late results are dropped. Each lane runs one count at a time; a request made
 * meanwhile sets waiting and restarts the lane when the count finishes.
 */
#include "editor/save_size.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/exceptions.h"

namespace lorvane {

// --- CountingStream -----------------------------------------------------------

size_t CountingStream::Read(void*, size_t) { return 0; }

size_t CountingStream::Write(const void*, size_t count) {
  // A stream made without a generation has no current_ and never aborts. Otherwise each write
  // compares the value seen now with the one the count started under, so a count stops at its
  // first write after an Update.
  if (current_ && current_->load(std::memory_order_relaxed) != generation_) throw EAbort();
  position_ += count;
  // The size is the furthest byte ever written, so a header rewritten after seeking back is not
  // counted twice: write 100, seek to 10, write 4 gives position 14 and size 100.
  size_ = std::max(size_, position_);
  return count;
}

int64_t CountingStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<int64_t>(position_);
  if (origin == SeekOrigin::End) base = static_cast<int64_t>(size_);
  // A target before the start is held at 0. A target past the end moves only the position; the
  // size grows at the next write.
  position_ = static_cast<uint64_t>(std::max<int64_t>(0, base + offset));
  return static_cast<int64_t>(position_);
}

void CountingStream::SetSize(int64_t size) {
  size_ = static_cast<uint64_t>(std::max<int64_t>(0, size));
  // Shrinking pulls the position back inside the new size; growing leaves it where it was.
  position_ = std::min(position_, size_);
}

uint64_t CountSavedBytes(GIFImage& document, const SaveOptions& options) {
  CountingStream counter;
  document.SaveToStream(counter, options);
  return counter.Count();
}

// --- Texts --------------------------------------------------------------------

namespace {

// value / unit with one decimal (a comma, as Russian writes it) below 100,
// whole above.
std::string Scaled(uint64_t bytes, uint64_t unit, const char* name) {
  char text[48];
  // Rounds to the nearest tenth of a unit: 1536 bytes in KiB gives (15360 + 512) / 1024 = 15,
  // shown as "1,5 КБ".
  const uint64_t tenths = (bytes * 10 + unit / 2) / unit;
  // From 100.0 units up, whole units are shown: 1500 tenths gives (1500 + 5) / 10 = 150.
  if (tenths >= 1000)
    std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>((tenths + 5) / 10), name);
  else
    std::snprintf(text, sizeof text, "%llu,%llu %s", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10), name);
  return text;
}

constexpr const char* kOptimizedCaption = "оптимизировано: ";
constexpr const char* kNotKnownYet = "…";

}  // namespace

std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024;
  // Each unit is used below 1024 of itself; below a kilobyte the count is shown exactly.
  if (bytes < kKiB) return std::to_string(bytes) + " Б";
  if (bytes < kKiB * kKiB) return Scaled(bytes, kKiB, "КБ");
  if (bytes < kKiB * kKiB * kKiB) return Scaled(bytes, kKiB * kKiB, "МБ");
  return Scaled(bytes, kKiB * kKiB * kKiB, "ГБ");
}

std::string SaveSizeText(std::optional<uint64_t> plain, bool optimize, std::optional<uint64_t> optimized) {
  // Without a plain size the text is empty, even when an optimised size is known.
  if (!plain) return "";
  // Exact below a kilobyte; rounded above.
  std::string text = *plain < 1024 ? std::string() : std::string("≈ ");
  text += SizeText(*plain);
  if (!optimize) return text;
  text += " (";
  text += kOptimizedCaption;
  // While the optimised size is unknown the parentheses still appear, holding the ellipsis.
  text += optimized ? SizeText(*optimized) : std::string(kNotKnownYet);
  text += ')';
  return text;
}

// --- SaveSizeCounter ----------------------------------------------------------

SaveSizeCounter::SaveSizeCounter(BackgroundRunner& runner, std::function<std::unique_ptr<GIFImage>()> snapshot,
                                 std::function<void(const std::string&)> show)
    : runner_(runner),
      snapshot_(std::move(snapshot)),
      show_(std::move(show)),
      generation_(std::make_shared<std::atomic<uint64_t>>(0)),
      alive_(std::make_shared<SaveSizeCounter*>(this)) {
  // Only this lane saves with optimisation; plain_ keeps the default false.
  optimized_.optimize = true;
}

SaveSizeCounter::~SaveSizeCounter() {
  // Counts still running stop at their next write.
  generation_->fetch_add(1);
}

void SaveSizeCounter::Update(bool optimize) {
  optimize_ = optimize;
  // Bumping first makes Plain and Optimized return nothing and makes Finished drop the results of
  // counts started before.
  generation_->fetch_add(1);
  Start(plain_);
  // With optimisation off, a restart the optimised lane was waiting for is cancelled; a count of
  // it still running finishes and is dropped.
  if (optimize_)
    Start(optimized_);
  else
    optimized_.waiting = false;
  // Shows at once, so that switching optimisation on brings up the ellipsis before any count
  // returns.
  Show();
}

void SaveSizeCounter::Resume() {
  if (plain_.waiting) Start(plain_);
  if (optimize_ && optimized_.waiting) Start(optimized_);
  Show();
}

std::optional<uint64_t> SaveSizeCounter::Plain() const {
  // A value holds only for the generation it was counted under.
  if (plain_.valueGeneration != generation_->load()) return std::nullopt;
  return plain_.value;
}

std::optional<uint64_t> SaveSizeCounter::Optimized() const {
  if (!optimize_ || optimized_.valueGeneration != generation_->load()) return std::nullopt;
  return optimized_.value;
}

bool SaveSizeCounter::Idle() const {
  return !plain_.running && !plain_.waiting && !optimized_.running && !optimized_.waiting;
}

void SaveSizeCounter::Start(Lane& lane) {
  // One count per lane: a request while it runs only marks it waiting, and Finished starts it
  // again with a fresh snapshot.
  if (lane.running) {
    lane.waiting = true;
    return;
  }
  std::unique_ptr<GIFImage> copy = snapshot_();
  // With no copy the lane stays waiting until Resume or the next Update.
  if (!copy) {
    lane.waiting = true;
    return;
  }
  lane.waiting = false;
  lane.running = true;
  // Taken on the window's thread right after the snapshot, so the count is tied to the document as
  // it was copied.
  const uint64_t generation = generation_->load();
  // Shared between the worker, which writes it, and done, which runs after
  // it on the window's thread.
  auto result = std::make_shared<std::optional<uint64_t>>();
  // Held by shared_ptr because the lambda must be copyable to go into std::function.
  std::shared_ptr<GIFImage> document(std::move(copy));
  std::shared_ptr<const std::atomic<uint64_t>> current = generation_;
  const bool optimize = lane.optimize;
  // Done reaches the counter only through this, so it does nothing once the counter is gone; the
  // lane pointer is used only after the lock succeeds.
  std::weak_ptr<SaveSizeCounter*> alive = alive_;
  Lane* which = &lane;
  runner_.Run(
      [document, current, generation, optimize, result]() mutable {
        try {
          // A write made after the generation moves throws EAbort, caught below, which leaves
          // result empty.
          CountingStream counter(current, generation);
          document->SaveToStream(counter, SaveOptions{optimize});
          *result = counter.Count();
        } catch (...) {
          // Out of date, or a document that cannot be saved: no size.
        }
        // The copy goes here, with the worker's memory.
        document.reset();
      },
      [alive, which, generation, result] {
        if (const std::shared_ptr<SaveSizeCounter*> self = alive.lock()) (*self)->Finished(*which, generation, *result);
      });
}

void SaveSizeCounter::Finished(Lane& lane, uint64_t generation, std::optional<uint64_t> result) {
  // Cleared first so that the Start below can run the lane again.
  lane.running = false;
  // A stale result is dropped, and the lane keeps its older value and valueGeneration.
  if (generation == generation_->load()) {
    lane.value = result;
    lane.valueGeneration = generation;
    Show();
  }
  if (!lane.waiting) return;
  // An optimised lane still waiting after optimisation was switched off is not restarted.
  if (lane.optimize && !optimize_)
    lane.waiting = false;
  else
    Start(lane);
}

void SaveSizeCounter::Show() {
  // The plain size of a moment ago stays until the new one is known (it
  // follows within a moment); the optimised one says it is being counted.
  std::optional<uint64_t> plain = plain_.valueGeneration > 0 ? plain_.value : std::nullopt;
  const std::string text = SaveSizeText(plain, optimize_, Optimized());
  if (text == text_) return;
  text_ = text;
  if (show_) show_(text_);
}

}  // namespace lorvane
