// The menu's store panel: its tabs.
#include "core/scene_util.h"
#include "menu/mm_mainmenu.h"

using core::entry_of;
using core::index_of_number;
using core::set_color;
using core::set_shown;
using core::set_sprite;
using platform::Color;

void mm_mainmenu::selectStorePanel(int pan) {
  const int selected = index_of_number(pan);
  if (!entry_of(log(), storepanels, selected, "storepanels")) return;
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
