// The thread-based timer, alone and driving a player: ticks on time, ticks
// handed to a user-interface thread, and clean stops.
#include "player/threaded_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/player/player_fixtures.h"
#include "model/gif_image.h"
#include "player/gif_player.h"

namespace lorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The test thread plays the user-interface thread: handed calls queue up
// here and run when the test pumps.
class UiQueue {
 public:
  Dispatcher MakeDispatcher() {
    return [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(std::move(call));
      ready_.notify_all();
    };
  }
  // Runs queued calls as they come, for the given time.
  void Pump(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      ready_.wait_until(lock, end, [&] { return !calls_.empty(); });
      if (calls_.empty()) return;
      auto call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call();
      lock.lock();
    }
  }
  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
};

TEST(ThreadedTimer, TicksAtItsIntervalWhileEnabled) {
  ThreadedTimer timer;  // calls run on the timer's thread
  std::atomic<int> ticks{0};
  timer.SetInterval(20);
  timer.SetOnTimer([&](Object* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ticks, 0);  // not enabled yet

  timer.SetEnabled(true);
  std::this_thread::sleep_for(400ms);
  timer.SetEnabled(false);
  const int counted = ticks;
  // 20 ms apart: 20 ticks at best; a busy machine makes fewer, never more.
  EXPECT_GE(counted, 5);
  EXPECT_LE(counted, 21);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ticks, counted);

  timer.SetInterval(0);  // enabled with interval 0: idle
  timer.SetEnabled(true);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ticks, counted);
  timer.SetInterval(10);  // leaving 0 starts it
  std::this_thread::sleep_for(100ms);
  EXPECT_GT(ticks, counted);
}

TEST(ThreadedTimer, HandsTicksToTheUserInterfaceThread) {
  UiQueue ui;
  ThreadedTimer timer(ui.MakeDispatcher());
  std::atomic<int> ticks{0};
  const auto uiThread = std::this_thread::get_id();
  timer.SetInterval(10);
  timer.SetOnTimer([&](Object*) {
    EXPECT_EQ(std::this_thread::get_id(), uiThread);
    ++ticks;
  });
  timer.SetEnabled(true);
  ui.Pump(200ms);
  EXPECT_GE(ticks, 3);

  // A tick handed over but not run before the timer is disabled never runs.
  while (ui.Pending() == 0) std::this_thread::sleep_for(1ms);
  timer.SetEnabled(false);
  const int counted = ticks;
  ui.Pump(50ms);
  EXPECT_EQ(ticks, counted);
}

TEST(ThreadedTimer, SynchronizeRunsOnTheUserInterfaceThread) {
  UiQueue ui;
  ThreadedTimer timer(ui.MakeDispatcher());
  const auto uiThread = std::this_thread::get_id();
  std::atomic<int> synced{0};
  std::atomic<int> errors{0};
  timer.SetSyncEvent(false);  // the tick itself runs on the timer's thread
  timer.SetOnError([&](std::exception_ptr) { ++errors; });
  timer.SetInterval(10);
  timer.SetOnTimer([&](Object*) {
    EXPECT_NE(std::this_thread::get_id(), uiThread);
    timer.Synchronize([&] {
      EXPECT_EQ(std::this_thread::get_id(), uiThread);
      ++synced;
    });
    // A failure on the user-interface thread comes back to the caller.
    timer.Synchronize([] { throw std::runtime_error("no"); });
  });
  timer.SetEnabled(true);
  ui.Pump(200ms);
  timer.SetEnabled(false);
  EXPECT_GE(synced, 3);
  EXPECT_GE(errors, synced - 1);

  bool ranHere = false;  // away from the timer's thread: runs directly
  timer.Synchronize([&] { ranHere = true; });
  EXPECT_TRUE(ranHere);
}

// Two 50 ms frames played on the timer's thread (or with the events handed
// to a user-interface thread that is busy destroying the player), then the
// player is destroyed while playing: no crash, no OnStop, no tick after.
TEST(ThreadedTimer, PlayerDestroyedWhilePlaying) {
  test::WindowColorGuard window;
  GIFImage source;
  test::LoadAnimation(source, 2, 2, {{0, 0, "RR/RR", 1, 0, 5}, {1, 1, "G", 1, 0, 5}});
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous drawing" : "synchronous drawing");
    UiQueue ui;
    auto player =
        std::make_unique<GIFPlayer>(std::make_unique<ThreadedTimer>(async ? ui.MakeDispatcher() : DirectDispatcher()));
    std::atomic<int> painted{0};
    std::atomic<int> stops{0};
    GIFPlayer* p = player.get();
    player->Host.PaintNow = [&painted, p] {
      Color t = clNone;
      p->ComposeFrame(p->FrameIndex(), t);
      ++painted;
    };
    player->OnStop = [&](Object*) { ++stops; };
    player->OnFrameChanged = [](Object*) {};
    player->SetImage(&source);
    player->SetAsyncDrawing(async);
    player->SetAnimate(true);
    const auto end = Clock::now() + 2s;
    while (painted < 3 && Clock::now() < end) ui.Pump(10ms);
    ASSERT_GE(painted, 3);
    // With asynchronous drawing a tick may now wait for the queue, which
    // nobody pumps while the player goes.
    player.reset();
    const int counted = painted;
    ui.Pump(150ms);  // handed calls of the dead player do nothing
    EXPECT_EQ(painted, counted);
    EXPECT_EQ(stops, 0);
  }
}

// Destruction that meets a tick in progress: the tick paints slowly, and the
// player goes at moments around the first tick (50 ms).
TEST(ThreadedTimer, PlayerDestroyedDuringATick) {
  test::WindowColorGuard window;
  GIFImage source;
  test::LoadAnimation(source, 2, 2, {{0, 0, "RR/RR", 1, 0, 5}, {1, 1, "G", 1, 0, 5}});
  std::atomic<int> ticks{0};
  for (int i = 0; i < 24; ++i) {
    const bool async = i % 2 == 1;
    UiQueue ui;
    auto player =
        std::make_unique<GIFPlayer>(std::make_unique<ThreadedTimer>(async ? ui.MakeDispatcher() : DirectDispatcher()));
    GIFPlayer* p = player.get();
    p->Host.PaintNow = [p, &ticks] {
      ++ticks;
      Color t = clNone;
      p->ComposeFrame(p->FrameIndex(), t);
      std::this_thread::sleep_for(8ms);
    };
    p->OnFrameChanged = [](Object*) {};
    p->SetImage(&source);
    p->SetAsyncDrawing(async);
    p->SetAnimate(true);
    ui.Pump(std::chrono::milliseconds(44 + i % 12));
    player.reset();
  }
  EXPECT_GT(ticks, 0);  // some destructions did meet a tick
}

}  // namespace
}  // namespace lorvane
