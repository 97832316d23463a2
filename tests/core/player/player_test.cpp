// The player's state machine, stepped with a manual timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/player/player_fixtures.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/exceptions.h"
#include "player/gif_player.h"
#include "player/manual_timer.h"

namespace lorvane {
namespace {

using test::FrameRecipe;
using Log = std::vector<std::string>;

// A player on a manual timer whose events, host calls and interval changes
// all go into one log, in the order they happen.
class PlayerTest : public ::testing::Test {
 protected:
  // The timer's raw pointer is taken before ownership moves into the player, because the
  // moved-from unique_ptr is empty afterwards; the player owns the timer, and timer_ lets tests
  // tick it and read its interval. Every hook writes to the shared log_, so each test can check
  // the exact order of events, host calls and interval changes.
  PlayerTest() {
    auto timer = std::make_unique<ManualTimer>();
    timer_ = timer.get();
    player_ = std::make_unique<GIFPlayer>(std::move(timer));
    timer_->OnIntervalSet = [this](uint32_t ms) { log_.push_back("interval " + std::to_string(ms)); };
    player_->OnChange = [this](Object* s) { Record("change", s); };
    // The index is read when the event fires, so the log shows which frame the player was on at
    // that moment; with asynchronous drawing this puts "paint" before "frame".
    player_->OnFrameChanged = [this](Object* s) { Record("frame " + std::to_string(player_->FrameIndex()), s); };
    player_->OnStart = [this](Object* s) { Record("start", s); };
    player_->OnStop = [this](Object* s) { Record("stop", s); };
    player_->Host.AdjustSize = [this] { log_.push_back("size"); };
    player_->Host.Invalidate = [this] { log_.push_back("invalidate"); };
    // Painting composes the current frame, as a real host would, so the compositor's cache is
    // filled and reused the same way the cache tests expect.
    player_->Host.PaintNow = [this] {
      Color t = clNone;
      player_->ComposeFrame(player_->FrameIndex(), t);
      log_.push_back("paint " + std::to_string(player_->FrameIndex()));
    };
    player_->Host.IsShowing = [this] { return showing_; };
    player_->Host.IsPaintingCopy = [this] { return paintingCopy_; };
  }

  // Every player event must name the player itself as sender; a mismatch fails the test but is
  // still logged.
  void Record(const std::string& what, Object* sender) {
    EXPECT_EQ(sender, player_.get()) << what;
    log_.push_back(what);
  }

  // Loads frames with the given delays (hundredths) into the player.
  void Play(const std::vector<int>& delays) {
    std::vector<FrameRecipe> frames;
    // Each delay becomes one 1 x 1 frame at the origin, picture "R", disposal 1, with no
    // transparent colour.
    for (int d : delays) frames.push_back({0, 0, "R", 1, 0, d});
    GIFImage source;
    test::LoadAnimation(source, 1, 1, frames);
    // The source is local, which works because the player keeps its own copy (see ImageIsACopy).
    player_->SetImage(&source);
  }

  // Empties the log while returning it, so each expectation sees only what happened since the
  // previous Take.
  Log Take() { return std::exchange(log_, {}); }

  test::WindowColorGuard window_;
  ManualTimer* timer_ = nullptr;
  std::unique_ptr<GIFPlayer> player_;
  Log log_;
  // showing_ and paintingCopy_ answer the host queries; TickWaitsForAShowingControl flips them to
  // block ticks.
  bool showing_ = true;
  bool paintingCopy_ = false;
};

TEST_F(PlayerTest, NewPlayerDefaults) {
  EXPECT_FALSE(player_->Animate());
  EXPECT_FALSE(player_->AsyncDrawing());
  EXPECT_TRUE(player_->AutoSize());
  EXPECT_FALSE(player_->Center());
  EXPECT_FALSE(player_->Stretch());
  EXPECT_TRUE(player_->Transparent());
  EXPECT_TRUE(player_->Loop());
  EXPECT_TRUE(player_->Threaded());
  EXPECT_EQ(player_->FrameIndex(), 0);
  EXPECT_TRUE(player_->Image().GetEmpty());
  EXPECT_TRUE(timer_->SyncEvent());
  EXPECT_FALSE(timer_->HasOnTimer());
  // -1 means no composed frame is cached yet.
  EXPECT_EQ(player_->Compositor().CachedFrameIndex(), -1);
}

// Delays are hundredths times ten, raised to at least 50 ms and capped at 10000 ms: 2 gives 20,
// which is raised to 50; 1001 gives 10010, which is cut to 10000. The second frame of 7 is there
// because a single frame gets no delay.
TEST_F(PlayerTest, FrameDelayIsClamped) {
  // hundredths in the file -> milliseconds shown
  const std::pair<int, uint32_t> cases[] = {{0, 50},   {2, 50},       {5, 50},       {6, 60},
                                            {10, 100}, {1000, 10000}, {1001, 10000}, {6000, 10000}};
  for (const auto& [hundredths, shown] : cases) {
    SCOPED_TRACE(hundredths);
    Play({hundredths, 7});
    EXPECT_EQ(player_->FrameDelayMs(), shown);
    EXPECT_EQ(timer_->Interval(), shown);
  }
  Play({7});  // a single frame never ticks
  EXPECT_EQ(player_->FrameDelayMs(), 0u);
}

// Starting a single frame still raises "start", but the interval stays 0, so Tick reports that
// nothing ran and nothing is logged.
TEST_F(PlayerTest, SingleFrameNeverTicks) {
  Play({10});
  Take();
  player_->SetAnimate(true);
  EXPECT_EQ(Take(), Log{"start"});
  EXPECT_TRUE(player_->Animate());
  EXPECT_EQ(timer_->Interval(), 0u);
  EXPECT_FALSE(timer_->Tick());
  EXPECT_TRUE(Take().empty());
}

// Each tick moves to the next frame, paints it, then sets the interval to that frame's delay.
// Wrapping back to frame 0 without looping stops the animation and disables the timer.
TEST_F(PlayerTest, PlaysOnceWithoutLoop) {
  Play({10, 20, 30});
  player_->SetLoop(false);
  player_->SetAnimate(true);
  Take();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(timer_->Tick());
  EXPECT_EQ(Take(), (Log{"frame 1", "paint 1", "interval 200",  //
                         "frame 2", "paint 2", "interval 300",  //
                         "frame 0", "paint 0", "interval 100", "stop", "size", "invalidate"}));
  EXPECT_FALSE(player_->Animate());
  EXPECT_EQ(player_->FrameIndex(), 0);
  EXPECT_FALSE(timer_->Enabled());
  EXPECT_FALSE(timer_->Tick());
}

TEST_F(PlayerTest, LoopsWithoutEnd) {
  Play({10, 10, 10});
  player_->SetAnimate(true);
  std::vector<int> shown;
  // Seven ticks over three frames go 1, 2, 0, 1, 2, 0, 1, and the animation never stops.
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(timer_->Tick());
    shown.push_back(player_->FrameIndex());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
  EXPECT_TRUE(player_->Animate());
}

TEST_F(PlayerTest, OrderOfEvents) {
  Play({10, 20, 30});
  // Loading sets the interval from frame 0's delay before resizing, invalidating and raising
  // "change".
  EXPECT_EQ(Take(), (Log{"interval 100", "size", "invalidate", "change"}));

  player_->SetAnimate(true);
  EXPECT_EQ(Take(), Log{"start"});
  timer_->Tick();
  EXPECT_EQ(Take(), (Log{"frame 1", "paint 1", "interval 200"}));
  player_->SetFrameIndex(0);
  // A jump resets the interval to the new frame's delay before raising the frame event.
  EXPECT_EQ(Take(), (Log{"interval 100", "frame 0", "size", "invalidate"}));
  player_->SetCenter(true);  // while playing: also painted at once
  EXPECT_EQ(Take(), (Log{"size", "invalidate", "paint 0"}));
  player_->SetAnimate(false);
  EXPECT_EQ(Take(), (Log{"stop", "size", "invalidate"}));
  player_->SetCenter(false);  // stopped: only invalidated
  EXPECT_EQ(Take(), (Log{"size", "invalidate"}));

  // Each setter compares against the current value first; equal values return without any event or
  // host call.
  player_->SetAnimate(false);  // unchanged values raise nothing
  player_->SetCenter(false);
  player_->SetFrameIndex(0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerTest, FrameIndexOutOfRangeIsIgnored) {
  Play({10, 20, 30});
  Take();
  // 3 equals the frame count, so it is out of range; 0 is already current, so it is ignored as
  // unchanged.
  for (int v : {3, -1, 100, 0}) {
    player_->SetFrameIndex(v);
    EXPECT_EQ(player_->FrameIndex(), 0) << v;
  }
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(timer_->Interval(), 100u);
}

TEST_F(PlayerTest, DocumentChanges) {
  Play({10, 20, 30});
  player_->SetFrameIndex(2);
  Color t = clNone;
  player_->ComposeFrame(2, t);
  ASSERT_EQ(player_->Compositor().CachedFrameIndex(), 2);
  Take();

  // The host moving the copy's current frame counts as a document change.
  player_->Image().SetFrameIndex(1);
  // Moving the copy's own frame index drops the cached composite (-1) and follows the new frame's
  // delay.
  EXPECT_EQ(Take(), (Log{"interval 200", "size", "invalidate", "change"}));
  EXPECT_EQ(player_->FrameIndex(), 1);
  EXPECT_EQ(player_->Compositor().CachedFrameIndex(), -1);

  GIFImage empty;
  player_->SetImage(&empty);
  EXPECT_EQ(Take(), (Log{"size", "invalidate", "change"}));
  // An empty image leaves no current frame (-1), no cache and no delay.
  EXPECT_EQ(player_->FrameIndex(), -1);
  EXPECT_EQ(player_->Compositor().FrameCache(), nullptr);
  EXPECT_EQ(player_->FrameDelayMs(), 0u);
}

TEST_F(PlayerTest, ImageIsACopy) {
  GIFImage source;
  test::LoadAnimation(source, 1, 1, {{0, 0, "R"}, {0, 0, "G"}});
  player_->SetImage(&source);
  source.RemoveFrame(0);
  EXPECT_EQ(player_->Image().Count(), 2);
  EXPECT_EQ(source.Count(), 1);
}

TEST_F(PlayerTest, TickWaitsForAShowingControl) {
  Play({10, 10});
  player_->SetAnimate(true);
  Take();
  showing_ = false;
  // While the control is hidden, or a copy of it is being painted, the tick neither advances nor
  // raises anything.
  timer_->Tick();
  showing_ = true;
  paintingCopy_ = true;
  timer_->Tick();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(player_->FrameIndex(), 0);
  paintingCopy_ = false;
  timer_->Tick();
  EXPECT_EQ(player_->FrameIndex(), 1);
}

TEST_F(PlayerTest, CacheIsReusedWhilePlayingAndRebuiltAfterAJump) {
  Play({10, 10, 10, 10});
  player_->SetAnimate(true);
  timer_->Tick();
  timer_->Tick();
  EXPECT_TRUE(player_->Compositor().LastComposition().Incremental);
  player_->SetFrameIndex(0);
  // The cache still holds frame 2, not frame 0, so frame 1 cannot be built on it and is composed
  // from scratch.
  timer_->Tick();  // 0 -> 1, but the cache shows frame 2
  EXPECT_FALSE(player_->Compositor().LastComposition().Incremental);
  timer_->Tick();
  EXPECT_TRUE(player_->Compositor().LastComposition().Incremental);
}

// A frame that cannot be decoded fails its own tick only: no lock stays
// taken, no half-drawn composite is kept, and the next tick paints.
TEST_F(PlayerTest, FrameThatCannotBeDecodedFailsOnlyItsTick) {
  GIFImage source;
  test::LoadAnimation(source, 1, 1, {{0, 0, "R"}, {0, 0, "G"}, {0, 0, "B"}});
  player_->SetImage(&source);
  // Frame 1 must be decoded again, and there is no such colour depth.
  GIFFrame& broken = *player_->Image().Frames(1);
  GIFItem& item = *broken.Item();
  const uint8_t bits = item.BitsPerPixel;
  // No decoder handles 9 bits per pixel, and emptying the bitmap forces frame 1 to be decoded
  // again on its next use.
  item.BitsPerPixel = 9;
  broken.MakeEmptyBitmap();
  player_->SetAnimate(true);
  Color t = clNone;
  // Caching frame 0 makes the first pass take the incremental path.
  player_->ComposeFrame(0, t);
  ASSERT_EQ(player_->Compositor().CachedFrameIndex(), 0);

  // On the cached frame 0, and again from scratch.
  for (const char* path : {"incremental", "from scratch"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(timer_->Tick(), EInvalidGraphicOperation);
    // The index has already moved to 1 even though composing it failed.
    EXPECT_EQ(player_->FrameIndex(), 1);
    EXPECT_EQ(player_->Compositor().FrameCache(), nullptr);
    EXPECT_EQ(player_->Compositor().CachedFrameIndex(), -1);
    bool playerLockFree = false, canvasLockFree = false;
    // The locks are probed from another thread, so a lock the test thread still held would show as
    // taken, whatever kind of mutex it is.
    std::thread other([&] {
      if ((playerLockFree = player_->Lock().try_lock())) player_->Lock().unlock();
      if ((canvasLockFree = player_->CanvasLock().try_lock())) player_->CanvasLock().unlock();
    });
    other.join();
    EXPECT_TRUE(playerLockFree);
    EXPECT_TRUE(canvasLockFree);

    // Frame 2 covers the screen and needs nothing of frame 1.
    Take();
    timer_->Tick();
    EXPECT_EQ(Take(), (Log{"frame 2", "paint 2", "interval 100"}));
    EXPECT_EQ(test::Picture(*player_->Compositor().FrameCache()), "B");
    // Back to frame 0, so the next pass ticks into the broken frame 1 again.
    player_->SetFrameIndex(0);
  }

  // Repaired, frame 1 is built on frame 0 again.
  item.BitsPerPixel = bits;
  // With the depth restored, frame 0 is cached again, so the tick builds frame 1 on it
  // incrementally and shows "G".
  player_->ComposeFrame(0, t);
  timer_->Tick();
  EXPECT_TRUE(player_->Compositor().LastComposition().Incremental);
  EXPECT_EQ(test::Picture(*player_->Compositor().FrameCache()), "G");
}

TEST_F(PlayerTest, AsyncDrawingRaisesFrameChangedAfterPainting) {
  Play({10, 10});
  player_->SetAsyncDrawing(true);
  EXPECT_FALSE(timer_->SyncEvent());
  player_->SetLoop(false);
  player_->SetAnimate(true);
  Take();
  timer_->Tick();
  timer_->Tick();
  // With asynchronous drawing the timer event is not synchronous, and the frame event comes after
  // the paint and interval change.
  EXPECT_EQ(Take(), (Log{"paint 1", "interval 100", "frame 1",  //
                         "paint 0", "interval 100", "frame 0", "stop", "size", "invalidate"}));
  player_->SetAsyncDrawing(false);
  EXPECT_TRUE(timer_->SyncEvent());
}

TEST_F(PlayerTest, DestroyingAPlayingPlayerRaisesNothing) {
  Play({10, 10});
  player_->SetAnimate(true);
  Take();
  // Destroying the player mid-animation raises no "stop" and makes no host call.
  player_.reset();
  EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerTest, DestinationRect) {
  struct Case {
    bool stretch, center;
    Rect expected;
  };
  const Case cases[] = {
      {false, false, Bounds(0, 0, 30, 20)},
      {false, true, Bounds(35, 30, 30, 20)},
      {true, false, MakeRect(0, 0, 100, 80)},
      {true, true, MakeRect(0, 0, 100, 80)},  // Stretch wins
  };
  for (const Case& c : cases) {
    player_->SetStretch(c.stretch);
    player_->SetCenter(c.center);
    // The arguments are area width, area height, picture width, picture height; centring gives
    // ((100 - 30) / 2, (80 - 20) / 2) = (35, 30).
    EXPECT_EQ(player_->DestinationRect(100, 80, 30, 20), c.expected) << c.stretch << c.center;
  }
  // Centring a picture larger than the area: negative offsets, rounded
  // toward zero.
  player_->SetStretch(false);
  // (10 - 15) / 2 = -2.5 truncates to -2, and (10 - 13) / 2 = -1.5 truncates to -1, as C++ integer
  // division rounds toward zero.
  EXPECT_EQ(player_->DestinationRect(10, 10, 15, 13), Bounds(-2, -1, 15, 13));
}

}  // namespace
}  // namespace lorvane
