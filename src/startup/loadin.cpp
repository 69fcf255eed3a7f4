/*
 * Stores 1 under the privacy key, then runs two timed sequences, the first starting the second as
 * its last step. The waits run in full even when a screen reference is empty.
 */
#include "startup/loadin.h"

#include "core/game_store.h"
#include "core/progress_store.h"
#include "core/store_keys.h"
#include "platform/reflect.h"
#include "platform/sdk/scene_loader.h"

namespace {
constexpr const char* kMenuScene = "mm";
}  // namespace

void loadin::start() {
  core::store(runtime()).set_int(core::keys::kPrivacy, 1);
  start_sequence(splash());
}

platform::Sequence loadin::splash() {
  co_await platform::wait(kSplashSeconds);
  if (platform::Object* screen = splashScreen.get()) screen->set_active(false);
  start_sequence(handoff());
}

platform::Sequence loadin::handoff() {
  if (platform::Object* screen = LoadingScreen.get()) screen->set_active(true);
  co_await platform::wait(kLoadingSeconds);
  // Asked for last, after the loading screen has had its two seconds.
  runtime().service<platform::SceneLoader>().load(kMenuScene);
}

REFLECT_COMPONENT(loadin) {
  r.field("splashScreen", &loadin::splashScreen).field("LoadingScreen", &loadin::LoadingScreen);
}
