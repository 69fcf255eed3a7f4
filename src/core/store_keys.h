#pragma once
// Every key of the progress store, spelled as the game stores it, and the small encodings that go
// with them. Keys are case-sensitive.

#include <optional>
#include <string>
#include <string_view>

namespace core::keys {

// What to play (written by the menu, read by the gameplay scene).
inline constexpr std::string_view kSelectedMode = "selectedmode";  // 1 career, 2 free mode, 3 airplane
inline constexpr std::string_view kCareerSelectedLevel = "careermodeSelectedLevel";      // 1-based
inline constexpr std::string_view kAirplaneSelectedLevel = "AirplanemodeSelectedLevel";  // 1-based
inline constexpr std::string_view kLevelForVehicle = "LevelForVehicle";  // "car", "bike", "plane", "truck"
inline constexpr std::string_view kSelectedVehicle = "selectedvehicle";  // a GarageCategory number
inline constexpr std::string_view kSelectedCar = "selectedcar";          // car body 1 or 2
inline constexpr std::string_view kSelectedVeh = "selectedveh";          // garage carousel counter

// Progress.
inline constexpr std::string_view kUnlockedLevelsCareer = "unlockedlevels_career";
inline constexpr std::string_view kUnlockedLevelsAirplane = "unlockedlevels_Airplane";
inline constexpr std::string_view kLevelPlayed = "levelplayed";
inline constexpr std::string_view kLevelPlayedAirplane = "levelplayedAirplane";

// Coins.
inline constexpr std::string_view kCurrency = "currency";

// Settings and profile.
inline constexpr std::string_view kSound = "sound";            // float, master volume 0..1
inline constexpr std::string_view kMusicSnd = "musicSnd";      // float, music volume 0..1
inline constexpr std::string_view kController = "controller";  // 1 steering wheel, 2 touch buttons
inline constexpr std::string_view kMaleFemale = "malefemale";  // 1 male, 2 female
inline constexpr std::string_view kPlayerName = "playername";

// One-time flags.
inline constexpr std::string_view kFirstTimeGame = "firstitmegame";
inline constexpr std::string_view kFirstTimeToGarage = "firstTimeTogarage";
inline constexpr std::string_view kPrivacy = "Privcy";

// Every named key above, in that order (the garage's ownership keys, below, are made per variant).
inline constexpr std::string_view kNamed[] = {kSelectedMode,
                                              kCareerSelectedLevel,
                                              kAirplaneSelectedLevel,
                                              kLevelForVehicle,
                                              kSelectedVehicle,
                                              kSelectedCar,
                                              kSelectedVeh,
                                              kUnlockedLevelsCareer,
                                              kUnlockedLevelsAirplane,
                                              kLevelPlayed,
                                              kLevelPlayedAirplane,
                                              kCurrency,
                                              kSound,
                                              kMusicSnd,
                                              kController,
                                              kMaleFemale,
                                              kPlayerName,
                                              kFirstTimeGame,
                                              kFirstTimeToGarage,
                                              kPrivacy};

// A boolean kept as a string is true only for exactly this text.
inline constexpr std::string_view kTrue = "true";

// The garage's vehicle categories, numbered as "selectedvehicle" stores them.
enum class GarageCategory { bike = 1, airplane = 2, car = 3, truck = 4 };

// The category of a stored number; nothing for a number outside 1..4.
std::optional<GarageCategory> garage_category(int number);

// The word that starts the category's ownership keys: "bike", "airplane", "car" or "truck".
std::string_view category_word(GarageCategory category);

// The ownership key of a garage variant: the category word followed by the carousel position in
// decimal, e.g. "car0", "airplane2".
std::string ownership(GarageCategory category, int position);
std::string ownership(std::string_view category_word, int position);

// The coin balance after adding `delta` (negative to pay), held within [0, INT32_MAX] so that a
// stored balance never wraps.
int add_coins(int balance, long long delta);

}  // namespace core::keys
