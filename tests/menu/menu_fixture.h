#pragma once
// The game's own scenes on a fresh runtime with an in-memory store, for the menu and start-up suites.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/game_store.h"
#include "core/progress_store.h"
#include "menu/mm_mainmenu.h"
#include "platform/reflect.h"
#include "platform/runtime.h"
#include "session/scene_library.h"

class MenuFixture : public ::testing::Test {
 protected:
  MenuFixture() {
    scenes_.install(rt_);
    core::install_store(rt_, *store_);
  }

  // Loads the menu and runs the frame on which its start runs.
  void open_menu() {
    ASSERT_TRUE(rt_.load_scene_now("mm"));
    rt_.frame();
    ASSERT_TRUE(mm_mainmenu::instance);
    EXPECT_EQ(error_lines(), 0u) << rt_.log().lines().front().text;
  }

  mm_mainmenu& menu() { return *mm_mainmenu::instance.get(); }

  platform::Object& object(const std::string& name) {
    platform::Object* o = rt_.find(name).get();
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }

  template <class T>
  T& component(const std::string& name) {
    T* c = object(name).get_component<T>();
    EXPECT_NE(c, nullptr) << name;
    return *c;
  }

  // Calls an operation of the menu as a control of the scene does.
  void call(const std::string& op, platform::ValueList args = {}) {
    std::string why;
    ASSERT_TRUE(platform::call_op(menu(), op, args, &why)) << op << ": " << why;
  }

  size_t error_lines() {
    size_t n = 0;
    for (const auto& line : rt_.log().lines()) n += line.level == platform::LogLevel::error;
    return n;
  }

  // Everything a player or a later scene could tell apart: every object's place and flags, every
  // reflected field of every component, what plays, and the whole store.
  std::string snapshot() const {
    std::ostringstream out;
    for (const platform::ObjectRef& ref : rt_.objects()) {
      const platform::Object* o = ref.get();
      if (!o) continue;
      const platform::Vec3 p = o->position();
      out << o->name() << ' ' << o->active_self() << ' ' << p.x << ',' << p.y << ',' << p.z << '\n';
      for (const auto& c : o->components()) {
        out << "  enabled " << c->enabled() << '\n';
        if (auto* audio = dynamic_cast<const platform::AudioSource*>(c.get())) {
          out << "  playing " << audio->is_playing() << " one-shots " << audio->one_shots() << '\n';
        }
        const platform::ClassInfo* info = platform::Registry::instance().of(*c);
        if (!info) continue;
        for (const platform::MemberInfo& f : info->fields) {
          out << "  " << f.name << '=' << platform::describe(f.type->read(f.access(c.get()))) << '\n';
        }
      }
    }
    for (const auto& [key, value] : store_->entries()) out << key << '=' << core::to_text(value) << '\n';
    return out.str();
  }

  // The runtime is declared last, so that it goes first.
  std::unique_ptr<core::ProgressStore> store_ = core::ProgressStore::in_memory();
  session::SceneLibrary scenes_{DRIVE_SOURCE_DIR "/scenes"};
  platform::Runtime rt_;
};
