#pragma once
// The names of every analytics event the game sends. Outside reports depend on them letter for
// letter, so every caller spells them through these helpers.

#include <string>
#include <vector>

namespace core::events {

inline constexpr const char* kGameStarted = "GameStarted";
inline constexpr const char* kExitButtonClick = "Exit_Button_Click";
inline constexpr const char* kStartFreeMode = "Start_Free_Mode";

// A level chosen in the menu: the 1-based level number, as stored.
std::string select_classic_level(int level_number);
std::string select_airplane_level(int level_number);

// A level started in gameplay: the 0-based level index.
std::string start_classic_level(int level_index);
std::string start_airplane_level(int level_index);

// Outcomes and scene controls of gameplay: `mode_text` is the mode's entry of `Mode_name`.
std::string complete(const std::string& mode_text, int level_index);
std::string failed(const std::string& mode_text, int level_index);
std::string custom_cfp(const std::string& prefix, const std::string& mode_text, int level_index);

// The texts gp_gameplay's `Mode_name` starts with, indexed by mode number.
std::vector<std::string> mode_name_defaults();

// The entry of `mode_names` for `mode`, or null when the list has no such entry (a scene may
// replace the list with a shorter one).
const std::string* mode_text(const std::vector<std::string>& mode_names, int mode);

}  // namespace core::events
