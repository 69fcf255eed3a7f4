#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sequence.h"
#include "platform/widgets.h"

// The gameplay scene's controller: it starts the chosen level of the chosen mode (or free mode),
// runs the vehicle rig's activation, applies the fuel rule every frame, pays cash pick-ups, and ends
// the level with failure or completion, next level, restart, pause and the way home.
class gp_gameplay : public platform::Component {
 public:
  // The controller of the loaded gameplay scene.
  static platform::Ref<gp_gameplay> instance;

  // How long the cut scenes stay on, in game time: a career rig's opening one (the airplane's is
  // shorter), the airplane levels' opening one, and the career closing one before its panel opens.
  static constexpr double kGroundCutScene = 9.5;
  static constexpr double kAirCutScene = 7.5;
  static constexpr float kAirplaneOpening = 4;
  static constexpr double kCareerClosing = 4;

  // On-screen control sets of the four vehicle kinds.
  std::vector<platform::ObjectRef> _carcontroller;
  std::vector<platform::ObjectRef> _Bikecontroller;
  std::vector<platform::ObjectRef> _Aircontroller;
  std::vector<platform::ObjectRef> _Truckcontroller;
  std::vector<platform::Ref<platform::AudioSource>> bgsound;  // music players

  // Career levels, by level index.
  std::vector<platform::ObjectRef> levels;
  std::vector<platform::ObjectRef> cut_scene;
  std::vector<platform::ObjectRef> EndCutscene;
  std::vector<std::string> ObjText;
  std::vector<std::string> carrerModeControll;  // "car", "bike", "plane" or "truck"

  // Airplane levels, by level index.
  std::vector<platform::ObjectRef> AirPlanelevels;
  std::vector<platform::ObjectRef> AirPlaneStartCutscene;
  std::vector<platform::ObjectRef> AirPlaneEndCutscene;
  std::vector<float> EndCutscenetime;
  std::vector<std::string> AirPlaneObjText;

  platform::ObjectRef Freemode;
  platform::ObjectRef carcheckpoints;
  platform::ObjectRef planecheckpoints;
  platform::ObjectRef Score;
  platform::ObjectRef paused;
  platform::ObjectRef failed;
  platform::ObjectRef completed;
  platform::ObjectRef ObjectivePannel;
  platform::ObjectRef Loading;
  platform::ObjectRef evntsys;
  platform::Ref<platform::AudioSource> coinsound;
  platform::Ref<platform::Text> objective;
  platform::Ref<platform::Text> speed;
  platform::Ref<platform::Text> Altitude;
  platform::Ref<platform::ScrollLever> throt;
  platform::Ref<platform::Slider> fuel;
  platform::ObjectRef Parking_P;
  platform::ObjectRef landing_mes;
  std::vector<platform::Ref<platform::Image>> driver;  // 0 car, 1 bike, 2 plane, 3 truck
  platform::Ref<platform::Text> complete_gold;

  int ModeToPlay = 0;
  int LevelToPlay = 0;
  bool fuelbool = false;
  std::vector<std::string> Mode_name;

  gp_gameplay();

  void on_create() override;
  void start() override;
  void update() override;

  // Rig activation.
  platform::Sequence car_con();
  platform::Sequence bike_con();
  platform::Sequence activeaircontroller();
  platform::Sequence activetruckcontroller();
  void allcontrollers_off();

  void FuelBoolOn() { fuelbool = true; }
  void FuelBoolOff() { fuelbool = false; }
  void Ok();
  void coins();
  void coinsoff();
  void freemode();

  // Level outcome and the way out of the level.
  void levelfailed();
  void levelcompleted();
  void score();
  platform::Sequence CompleteCorotuine();
  void levelsUnlock();
  void nextlevel();
  void restartlevel();
  void pausegame();
  void resumegame();
  void gotohome();
  platform::Sequence Home();
  platform::Sequence Adshow(std::string sc);
  void AllPannelOff();
  platform::Sequence Add(std::string ac);
  void Show_Custom_Analytics_CFP(std::string a);

  // Cut scenes and landing.
  platform::Sequence _CutScene(float wait);
  void _Endcutscene(bool onoff);
  void landing();
  platform::Sequence _landing();

 private:
  enum class Rig { car, bike, plane, truck };

  std::vector<platform::ObjectRef>& controls_of(Rig rig);
  platform::Sequence activate(Rig rig);
  void finish_activation(Rig rig);
  void show_driver(Rig rig);
  void set_objective(const std::vector<std::string>& texts, const char* list_name);
  const std::string* mode_text();
  void load(const std::string& scene);
};
