// The size the document's file will have when saved now: the bytes Save
// would write with the current options, counted on another thread over a
// copy of the document while the user goes on editing.
//
// The copy is made on the window's thread (GIFImage::DetachedCopy shares no
// counted object with the document), the worker saves it into a stream
// that only counts, and the result comes back on the window's thread. A
// result of a document that changed meanwhile is dropped; a count that is
// still writing when the document changes stops at its next write.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/gif_image.h"
#include "platform/stream.h"

namespace lorvane {

// Runs work away from the window's thread. The Qt window runs it on a
// thread pool; tests run it at once or on a thread of their own.
class BackgroundRunner {
 public:
  virtual ~BackgroundRunner() = default;
  // Runs work on another thread, then done on the window's thread. done may
  // also run inside Run (a runner without threads). work must not touch
  // anything the window's thread uses.
  virtual void Run(std::function<void()> work, std::function<void()> done) = 0;
};

// A stream that keeps no bytes, only their count. With a generation to
// watch, a write after the generation moved on raises EAbort: the count is
// of no use any more.
class CountingStream : public Stream {
 public:
  CountingStream() = default;
  CountingStream(std::shared_ptr<const std::atomic<uint64_t>> current, uint64_t generation)
      : current_(std::move(current)), generation_(generation) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(size_); }
  uint64_t Count() const { return size_; }

 private:
  std::shared_ptr<const std::atomic<uint64_t>> current_;
  uint64_t generation_ = 0;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// The bytes document.SaveToStream(stream, options) writes, the call Save
// makes, counted without keeping them. Changes the document as saving does.
uint64_t CountSavedBytes(GIFImage& document, const SaveOptions& options);

// A size as the status line shows it: "512 Б", "640 КБ", "1,2 МБ".
std::string SizeText(uint64_t bytes);

// What the status line says: "≈ 1,2 МБ", with optimisation
// "≈ 1,2 МБ (оптимизировано: 640 КБ)", "…" for a size not known yet; empty
// without a plain size.
std::string SaveSizeText(std::optional<uint64_t> plain, bool optimize, std::optional<uint64_t> optimized);

// Keeps the sizes up to date. Two counts run independently: the plain file,
// which is quick, and, when optimisation is on, the optimised one, which
// may take seconds; each runs once at a time and starts again with the
// latest document when it was asked for meanwhile.
class SaveSizeCounter {
 public:
  // snapshot gives a copy of the document as it is now, or nothing while
  // the document cannot be copied (a command is changing it): the count
  // waits for the next Update then. show gets the text after every change
  // of it.
  SaveSizeCounter(BackgroundRunner& runner, std::function<std::unique_ptr<GIFImage>()> snapshot,
                  std::function<void(const std::string&)> show);
  ~SaveSizeCounter();
  SaveSizeCounter(const SaveSizeCounter&) = delete;
  SaveSizeCounter& operator=(const SaveSizeCounter&) = delete;

  // The document or the option changed: counts again.
  void Update(bool optimize);
  // The document can be copied again: the counts that found it busy start.
  void Resume();

  // The sizes of the document as it is now; nothing while they are being
  // counted, or when it cannot be saved.
  std::optional<uint64_t> Plain() const;
  std::optional<uint64_t> Optimized() const;
  const std::string& Text() const { return text_; }
  // No count is running or waiting.
  bool Idle() const;

 private:
  struct Lane {
    bool optimize = false;
    bool running = false;
    bool waiting = false;
    std::optional<uint64_t> value;
    uint64_t valueGeneration = 0;  // the generation value was counted for; 0: none yet
  };

  void Start(Lane& lane);
  void Finished(Lane& lane, uint64_t generation, std::optional<uint64_t> result);
  void Show();

  BackgroundRunner& runner_;
  std::function<std::unique_ptr<GIFImage>()> snapshot_;
  std::function<void(const std::string&)> show_;
  // Read by the counts that run, to stop when they are out of date.
  std::shared_ptr<std::atomic<uint64_t>> generation_;
  // Gone with the counter: results that come back later are dropped.
  std::shared_ptr<SaveSizeCounter*> alive_;
  bool optimize_ = false;
  Lane plain_;
  Lane optimized_;
  std::string text_;
};

}  // namespace lorvane
