// Mode and level selection: the way from the play button through the garage to a mode, the level
// lists with their locks and stars, and the hand-off to the gameplay scene.
#include "core/analytics.h"
#include "core/event_names.h"
#include "core/progress_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "menu/mm_mainmenu.h"
#include "platform/sdk/scene_loader.h"

using platform::Object;
using platform::ObjectRef;
using platform::Ref;
namespace keys = core::keys;
using core::entry_of;
using core::index_of_number;
using core::set_shown;
using core::set_text;

namespace {

constexpr const char* kGameplayScene = "game1";
constexpr const char* kUnlockedCaption = "UnLocked";

}  // namespace

// ---- Mode and level selection

void mm_mainmenu::playgame() {
  // The first play goes to popup 1 and raises the flag from 0 to 1, which selectthisveh later
  // raises to 2. With the flag at 1 or 2, play opens popup 2 directly.
  const bool first_visit = store().get_int(keys::kFirstTimeToGarage) == 0;
  const ObjectRef* next = popup(first_visit ? 1 : 2);
  if (!next) return;
  // The flag changes only after the popup was found, so a missing one leaves the first visit
  // pending.
  if (first_visit) store().set_int(keys::kFirstTimeToGarage, 1);
  enableAllpanels(*next);
}

// A mode without a panel is rejected before it is stored.
void mm_mainmenu::selectmode(int mode) {
  const ObjectRef* panel = entry_of(log(), levelsmodes, index_of_number(mode), "levelsmodes");
  if (!panel) return;
  store().set_int(keys::kSelectedMode, mode);
  set_shown(*panel, true);
  // With Freemode set, selectthisveh starts the gameplay scene directly instead of opening a
  // popup.
  if (mode == 2) Freemode = true;
}

void mm_mainmenu::LevelForVehicle(std::string veh) {
  store().set_string(keys::kLevelForVehicle, veh);
}

// The level is stored and the event reported before the load is requested, so both are done
// whenever the scene changes.
void mm_mainmenu::selectlevelForCareer(int levl) {
  store().set_int(keys::kCareerSelectedLevel, levl);
  core::report_event(runtime(), core::events::select_classic_level(levl));
  load_gameplay();
}

void mm_mainmenu::selectlevelForCareer_Airplane(int levl) {
  store().set_int(keys::kAirplaneSelectedLevel, levl);
  core::report_event(runtime(), core::events::select_airplane_level(levl));
  load_gameplay();
}

// Goes through the SceneLoader service by scene name, whereas playnext loads by build index from
// the runtime itself.
void mm_mainmenu::load_gameplay() {
  runtime().service<platform::SceneLoader>().load(kGameplayScene);
}

void mm_mainmenu::playnext() {
  set_shown(tap2playbtn, false);
  runtime().load_scene(kDirectLoadBuildIndex);
}

// Unlocked levels and completed levels are separate counts: the first opens buttons, the second
// lights stars.
void mm_mainmenu::checklockunlockedlevels() {
  show_level_list(store().get_int(keys::kUnlockedLevelsCareer), store().get_int(keys::kLevelPlayed),
                  levels_career_modes, levels_career_modeTxt, levels_career_modeLockIcon, starsofeachlevel,
                  unlockedimg, "levels_career");
}

void mm_mainmenu::checklockunlockedlevels_Airplane() {
  show_level_list(store().get_int(keys::kUnlockedLevelsAirplane), store().get_int(keys::kLevelPlayedAirplane),
                  levels_Airplane_mode, levels_Airplane_modeTxt, levels_Airplane_modeLockIcon,
                  starsofeachlevel_Airplane, unlockedimg_Airplane, "levels_Airplane");
}

// Each count covers the first entries of its lists: with 3 unlocked and 10 buttons, entries 0, 1
// and 2 open. A count of 0 or less changes nothing.
void mm_mainmenu::show_level_list(int unlocked, int completed, const std::vector<ObjectRef>& buttons,
                                  const std::vector<Ref<platform::Text>>& captions,
                                  const std::vector<Ref<platform::Image>>& lock_icons,
                                  const std::vector<ObjectRef>& stars,
                                  const platform::Sprite& unlocked_sprite, std::string_view list_name) {
  // The view is copied into a string so that the list names for the log can be joined with +.
  const std::string name(list_name);
  // Counts above the list's length cover the entries there are; the display only ever unlocks.
  for (int i = 0; i < unlocked && static_cast<size_t>(i) < buttons.size(); ++i) {
    // An empty button slot skips only its picture and click state; the caption and lock icon at
    // the same index are still updated.
    if (Object* level = buttons[static_cast<size_t>(i)].get()) {
      if (auto* image = level->get_component<platform::Image>()) image->sprite = unlocked_sprite;
      if (auto* button = level->get_component<platform::Button>()) button->interactable = true;
    }
    if (auto* caption = entry_of(log(), captions, i, name + " captions"))
      set_text(*caption, kUnlockedCaption);
    // The lock icon is disabled as a component, so its object stays active.
    if (auto* lock = entry_of(log(), lock_icons, i, name + " lock icons")) {
      if (platform::Image* icon = lock->get()) icon->set_enabled(false);
    }
  }
  // Stars follow the completed count alone and are not limited by how many levels are unlocked.
  for (int i = 0; i < completed && static_cast<size_t>(i) < stars.size(); ++i) {
    set_shown(stars[static_cast<size_t>(i)], true);
  }
}
