// The shipped scenes lay out every widget on the screen they are made for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/layout.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"

using namespace platform;

namespace {

const std::filesystem::path kScenes = std::filesystem::path(DRIVE_SOURCE_DIR) / "scenes";

bool is_widget(const Object& o) {
  return o.get_component<Text>() || o.get_component<Image>() || o.get_component<Button>() ||
         o.get_component<Slider>() || o.get_component<ScrollLever>() || o.get_component<InputField>();
}

// Every widget has a rect of its own that is not empty and lies on the 1920x1080 screen, and so does
// every object that holds one (a panel, a popup, a row), up to the scene's root.
void expect_laid_out(Runtime& rt, const std::string& where) {
  const Rect screen{0, 0, kReferenceWidth, kReferenceHeight};
  int widgets = 0;
  for (const ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    if (!o || !is_widget(*o)) continue;
    ++widgets;
    SCOPED_TRACE(where + ": #" + o->name());
    for (const Object* holder = o; holder && holder->parent(); holder = holder->parent().get()) {
      EXPECT_TRUE(holder->rect) << "#" << holder->name() << " has no rect";
    }
    const Rect r = screen_rect(*o, screen);
    EXPECT_GT(r.w, 0);
    EXPECT_GT(r.h, 0);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, kReferenceWidth);
    EXPECT_LE(r.y + r.h, kReferenceHeight);
  }
  EXPECT_GT(widgets, 0) << where << " has no widgets";
}

TEST(ShippedLayout, EveryWidgetOfEverySceneAndTemplateIsOnTheScreen) {
  session::SceneLibrary library(kScenes);
  for (const std::string& scene : library.scene_names()) {
    Runtime rt;
    library.install(rt);
    ASSERT_TRUE(rt.load_scene_now(scene)) << scene;
    expect_laid_out(rt, scene);
  }
  for (const auto& entry : std::filesystem::directory_iterator(kScenes / "templates")) {
    if (entry.path().extension() != ".json") continue;
    Runtime rt;
    library.install(rt);
    ASSERT_TRUE(rt.instantiate_template(entry.path().stem().string(), {}, Quat::identity()));
    expect_laid_out(rt, "templates/" + entry.path().filename().string());
  }
  EXPECT_EQ(library.faults_reported(), 0);
}

}  // namespace
