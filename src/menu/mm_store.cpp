// The menu's store panel (its tabs), the daily-task popup, the interstitial behind the loading
// screen, the more-games links and the event reports that controls name.
#include "ads/AdsController.h"
#include "core/analytics.h"
#include "core/scene_util.h"
#include "menu/mm_mainmenu.h"

using core::entry_of;
using core::index_of_number;
using core::set_color;
using core::set_shown;
using core::set_sprite;
using core::set_text;
using platform::Color;

namespace {
constexpr double kAdBehindLoadingSeconds = 2;
constexpr double kLoadingAfterAdSeconds = 1.5;
}  // namespace

void mm_mainmenu::selectStorePanel(int pan) {
  const int selected = index_of_number(pan);
  // A page outside the list is said, and the loop still runs: every page is then unselected.
  entry_of(log(), storepanels, selected, "storepanels");
  for (size_t j = 0; j < storepanels.size(); ++j) {
    const bool on = static_cast<int>(j) == selected;
    const int index = static_cast<int>(j);
    set_shown(storepanels[j], on);
    if (auto* button = entry_of(log(), storepanelbtns, index, "storepanelbtns")) {
      set_sprite(*button, on ? yellowClr : blueClr);
    }
    if (auto* caption = entry_of(log(), storepanelbtnsText, index, "storepanelbtnsText")) {
      set_color(*caption, on ? Color::black() : Color::white());
    }
  }
}

void mm_mainmenu::selectDailyTask(int dailytsk) {
  // `dailyTxt` has one label per day: a day it has no label for is not shown at all.
  const int day = index_of_number(dailytsk);
  if (!entry_of(log(), dailyTxt, day, "dailyTxt")) return;
  set_shown(dailytaskobj, true);
  if (const platform::Sprite* icon = entry_of(log(), _dailytasksprite, day, "_dailytasksprite")) {
    set_sprite(dailytaskicon, *icon);
  }
  if (const std::string* task = entry_of(log(), _textForTask, day, "_textForTask")) set_text(_txt, *task);
  set_text(dailyNumberTxt, "DAY " + std::to_string(dailytsk));
  for (size_t j = 0; j < dailyTxt.size(); ++j) {
    const bool on = static_cast<int>(j) == day;
    set_color(dailyTxt[j], on ? Color::grey() : Color::black());
    if (const auto* flare = entry_of(log(), dailyObjectFlare, static_cast<int>(j), "dailyObjectFlare")) {
      set_shown(*flare, on);
    }
  }
  if (const platform::Flag* extra = entry_of(log(), bgActive, day, "bgActive")) {
    set_shown(bgextra, static_cast<bool>(*extra));
  }
}

platform::Sequence mm_mainmenu::add() {
  // The overlay is the long-lived controller's: the claim takes it off again if the menu scene
  // unloads before the sequence ends (a player who presses PLAY meanwhile).
  ads::LoadingScreenHold overlay;
  if (AdsController* ads = AdsController::Instance(runtime())) overlay = ads->HoldLoadingScreen();
  co_await platform::wait(kAdBehindLoadingSeconds);
  if (AdsController* ads = AdsController::Instance(runtime())) ads->ShowInterstitial();
  co_await platform::wait(kLoadingAfterAdSeconds);
  overlay.release();
}

void mm_mainmenu::customadd(int a) {
  const std::string* link = a == 1   ? &moreGamesLink1
                            : a == 2 ? &moreGamesLink2
                            : a == 3 ? &moreGamesLink3
                                     : nullptr;
  if (!link) return;
  if (link->empty()) {
    log().error("moreGamesLink" + std::to_string(a) + " is empty");
    return;
  }
  runtime().device().open_url(*link);
}

void mm_mainmenu::Show_Custom_Analytics(std::string a) {
  core::report_event(runtime(), a);
}
