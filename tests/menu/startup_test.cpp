// The start-up scene's timing, frame by frame, and the scene loader's screen around a load.
#include "core/store_keys.h"
#include "menu_fixture.h"
#include "platform/sdk/scene_loader.h"

namespace {

// One frame's length, used as the tolerance because a change can only be seen at a frame boundary.
constexpr double kFrame = platform::Time::kDefaultStep;

TEST_F(MenuFixture, StartupShowsTheSplashForEightSecondsAndTheLoadingScreenForTwo) {
  ASSERT_TRUE(rt_.load_scene_now("startup"));
  const platform::ObjectRef splash = rt_.find("Splash");
  const platform::ObjectRef loading = rt_.find("StartupLoading");
  auto& loader = rt_.service<platform::SceneLoader>();
  ASSERT_TRUE(splash && loading);
  EXPECT_TRUE(splash->active_self());
  EXPECT_FALSE(loading->active_self());

  rt_.frame();  // start
  // The waits are measured from the frame on which start runs, not from the scene load.
  const double started = rt_.time().time();
  EXPECT_EQ(store_->get_int(core::keys::kPrivacy), 1);
  double splash_gone = -1, requested = -1;
  // The bound ends the loop if no load is ever requested; 1000 frames are over 16 s, well past the
  // expected 10. Both times then keep -1 unless reached, and the checks below fail.
  for (int i = 0; i < 1000 && requested < 0; ++i) {
    rt_.frame();
    if (splash_gone < 0 && !splash->active_self()) {
      splash_gone = rt_.time().time();
      // The two screens must swap within one frame, with neither a gap nor an overlap.
      EXPECT_TRUE(loading->active_self());
    }
    if (splash_gone < 0) {
      EXPECT_FALSE(loading->active_self());
    }
    if (loader.requests > 0) requested = rt_.time().time();
  }
  EXPECT_NEAR(splash_gone - started, 8, kFrame);
  EXPECT_NEAR(requested - splash_gone, 2, kFrame);
  EXPECT_EQ(loader.last, "mm");
  // The request is applied on the next frame; the loader's screen stays up until then.
  EXPECT_EQ(rt_.active_scene(), "startup");
  EXPECT_TRUE(loader.loading);
  rt_.frame();
  EXPECT_EQ(rt_.active_scene(), "mm");
  EXPECT_FALSE(loader.loading);
  EXPECT_EQ(loader.requests, 1);
}

TEST_F(MenuFixture, SceneLoaderRefusesASceneThatIsNotInTheBuild) {
  ASSERT_TRUE(rt_.load_scene_now("startup"));
  auto& loader = rt_.service<platform::SceneLoader>();
  const size_t errors = error_lines();

  loader.load("nowhere");
  rt_.frame();

  EXPECT_EQ(error_lines(), errors + 1);
  // A refused load must also take the loader's screen down, or the player would stay behind it in
  // the old scene.
  EXPECT_FALSE(loader.loading);
  EXPECT_EQ(rt_.active_scene(), "startup");
}

}  // namespace
