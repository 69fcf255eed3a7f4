#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace core {
class ProgressStore;
}

// The controller of the menu scene "mm": popups and tabs, the first-run defaults, the volume, music
// and control settings, the player's name and look, the garage with its carousels and coin
// purchase, and the choice of mode and level that leads into the gameplay scene. Controls of the
// scene call its operations; numbers they pass (tab, track, kind, mode, level) count from 1. The
// definitions are split by concern over the mm_*.cpp files of this folder.
class mm_mainmenu : public platform::Component {
 public:
  // The controller of the loaded menu scene.
  static platform::Ref<mm_mainmenu> instance;

  // Popups: 0 home, 1 garage, 2 the popup that continues to mode selection.
  std::vector<platform::ObjectRef> popups;
  bool Freemode = false;

  // Tabs.
  std::vector<platform::ObjectRef> panels;
  std::vector<platform::Ref<platform::Image>> panelbtns;
  std::vector<platform::Ref<platform::Text>> panelbtnsText;
  std::vector<platform::Ref<platform::Image>> effectobjects;
  std::vector<platform::Sprite> iconsprites;
  platform::Ref<platform::Image> iconSettings;
  platform::Sprite blueClr;
  platform::Sprite yellowClr;

  // Store pages.
  std::vector<platform::ObjectRef> storepanels;
  std::vector<platform::Ref<platform::Image>> storepanelbtns;
  std::vector<platform::Ref<platform::Text>> storepanelbtnsText;

  // Daily-task popup; the per-day lists run parallel to `dailyTxt`.
  platform::ObjectRef dailytaskobj;
  platform::Ref<platform::Image> dailytaskicon;
  std::vector<platform::Sprite> _dailytasksprite;
  platform::Ref<platform::Text> _txt;
  std::vector<std::string> _textForTask;
  platform::Ref<platform::Text> dailyNumberTxt;
  std::vector<platform::Ref<platform::Text>> dailyTxt;
  std::vector<platform::ObjectRef> dailyObjectFlare;
  platform::ObjectRef bgextra;
  std::vector<platform::Flag> bgActive;

  // Store pages of the maker's other apps, opened by the more-games buttons 1 to 3.
  std::string moreGamesLink1;
  std::string moreGamesLink2;
  std::string moreGamesLink3;

  // Sound.
  platform::Ref<platform::AudioSource> _audio;
  std::vector<platform::Ref<platform::AudioSource>> bgsound;  // music tracks
  std::vector<platform::ObjectRef> soundbars;                 // music level bars, ten
  platform::Ref<platform::Button> soundupbtn;
  platform::Ref<platform::Button> sounddownbtn;
  float soundVol = 0;  // music level, 0..1, in single precision
  platform::Ref<platform::Slider> soundSlider;

  // Controls, name and look.
  platform::Ref<platform::Image> steerimg;
  platform::Ref<platform::Image> leftimg;
  platform::Ref<platform::Image> rightimg;
  platform::Ref<platform::InputField> playerName;  // optional
  platform::Ref<platform::Text> _playername;
  platform::Sprite maleIcon;
  platform::Sprite femaleIcon;
  platform::Sprite malechar;
  platform::Sprite femalechar;
  platform::Ref<platform::Image> genderIcon;
  platform::Ref<platform::Image> genderIcon1;
  platform::Ref<platform::Image> chractr;
  platform::ObjectRef car;  // decorative animation, restarted every 2 s

  // Level-list scroll contents and their start positions.
  platform::ObjectRef container;
  platform::ObjectRef containerpos;
  platform::ObjectRef container_Airplane;
  platform::ObjectRef containerpos_Airplane;

  // Garage.
  int counter = 0;     // bike, airplane or truck carousel position, 0..2
  int Carcounter = 0;  // car carousel position, 0..5
  platform::ObjectRef car1;
  platform::ObjectRef car2;
  std::vector<platform::ObjectRef> allvehicles;  // by kind
  std::vector<platform::Ref<platform::Image>> vehicleIcons;
  std::vector<platform::Ref<platform::Text>> vehiclebtnsTxt;
  std::vector<platform::ObjectRef> camposforveh;
  platform::ObjectRef _camForVehicle;
  platform::ObjectRef camposForEachVehStart;
  platform::ObjectRef vehicleAnimator;
  platform::Ref<platform::Slider> power;
  platform::Ref<platform::Slider> damage;
  platform::Ref<platform::Slider> range;
  platform::Ref<platform::Slider> grip;
  platform::Ref<platform::Text> _price;
  platform::ObjectRef _buyGun;
  platform::ObjectRef _selectGun;
  platform::ObjectRef _backMenu;
  platform::ObjectRef priceBg;
  std::string comonname;  // ownership key of the last locked variant shown
  int mainpriceofveh = 0;
  platform::Ref<platform::Text> _currencytxt;

  // Garage materials and their textures, by position.
  platform::MaterialRef bikemat;
  platform::MaterialRef airplanemat1;
  platform::MaterialRef airplanemat2;
  platform::MaterialRef car1mat;
  platform::MaterialRef car2mat;
  platform::MaterialRef truckmat;
  std::vector<platform::Texture> biketextures;
  std::vector<platform::Texture> Airplanetextures1;
  std::vector<platform::Texture> Airplanetextures2;
  std::vector<platform::Texture> car1textures;
  std::vector<platform::Texture> car2textures;
  std::vector<platform::Texture> trucktextures;

  // Stats and prices, by position.
  std::vector<float> powerValbike, damageValbike, rangeValbike, gripValbike;
  std::vector<float> powerValairplane, damageValairplane, rangeValairplane, gripValairplane;
  std::vector<float> powerValCar, damageValcar, rangeValcar, gripValcar;
  std::vector<float> powerValtruck, damageValtruck, rangeValtruck, gripValtruck;
  std::vector<int> bikeprice, airplaneprice, carprice, truckprice;

  // Mode and level selection.
  std::vector<platform::ObjectRef> levelsmodes;  // by mode
  std::vector<platform::ObjectRef> levels_career_modes;
  std::vector<platform::Ref<platform::Text>> levels_career_modeTxt;
  std::vector<platform::Ref<platform::Image>> levels_career_modeLockIcon;
  std::vector<platform::ObjectRef> starsofeachlevel;
  platform::Sprite unlockedimg;
  std::vector<platform::ObjectRef> levels_Airplane_mode;
  std::vector<platform::Ref<platform::Text>> levels_Airplane_modeTxt;
  std::vector<platform::Ref<platform::Image>> levels_Airplane_modeLockIcon;
  std::vector<platform::ObjectRef> starsofeachlevel_Airplane;
  platform::Sprite unlockedimg_Airplane;
  platform::ObjectRef tap2playbtn;

  void on_create() override;
  void start() override;

  // Popups, tabs and settings.
  void enableAllpanels(platform::ObjectRef obj);
  void selectpanel(int pan);
  void selectStorePanel(int pan);
  void selectDailyTask(int dailytsk);
  platform::Sequence add();
  void customadd(int a);
  void Show_Custom_Analytics(std::string a);
  void _playSound(platform::AudioClip clip);
  void selectmusic(int mus);
  void updateSoundvol(platform::Ref<platform::Slider> _slid);
  void soundup();
  void soundDown();
  void changecontrols(int cntrl);
  void changegendertomale();
  void changegendertofemale();
  void quitgame();
  void SetPlayerNameFromInputField();
  void setcar();

  // Garage.
  void select_vehicle(int veh);
  void _nextCar();
  void _previousCar();
  void nextVeh();
  void PurchaseVeh();
  void selectthisveh();
  void selectGun();
  void selectvehicle(int veh);
  void updatecurrency();
  void updatecarstats(float dmg, float rng, float grp, float pwr, float pric, std::string vehname);
  void _checkLockedUnLocked(float _pri, std::string vehname);
  void vehicleUnlocked(bool buy, bool select, bool pricebg);

  // Mode and level selection.
  void playgame();
  void selectmode(int mode);
  void LevelForVehicle(std::string veh);
  void selectlevelForCareer(int levl);
  void selectlevelForCareer_Airplane(int levl);
  void playnext();
  void checklockunlockedlevels();
  void checklockunlockedlevels_Airplane();

 private:
  // The scene that the garage's vehicle choice and the tap-to-play button load without the loader.
  static constexpr int kDirectLoadBuildIndex = 1;

  // One garage kind's carousel data; the lists are this controller's own fields.
  struct GarageKind {
    std::string_view word;  // ownership key prefix, and the kind's name in log lines
    const std::vector<float>* power;
    const std::vector<float>* damage;
    const std::vector<float>* range;
    const std::vector<float>* grip;
    const std::vector<int>* price;
  };
  GarageKind garage_kind(int veh) const;

  core::ProgressStore& store() const;
  const platform::ObjectRef* popup(int index);  // null after an error line
  void step_carousel(int direction);
  void show_position(const GarageKind& kind, int position);
  void set_texture(const platform::MaterialRef& material, const std::vector<platform::Texture>& textures,
                   int index, std::string_view list_name);
  void redraw_soundbars();
  void apply_music_volume();
  void show_level_list(int unlocked, int completed, const std::vector<platform::ObjectRef>& buttons,
                       const std::vector<platform::Ref<platform::Text>>& captions,
                       const std::vector<platform::Ref<platform::Image>>& lock_icons,
                       const std::vector<platform::ObjectRef>& stars, const platform::Sprite& unlocked_sprite,
                       std::string_view list_name);
  void load_gameplay();
};
