#pragma once

#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sequence.h"
#include "platform/widgets.h"

// One cross-promotion entry: its picture and the complete link a tap opens.
struct CPAdInfo {
  static constexpr const char* kTypeName = "CPAdInfo";
  platform::Sprite cpImg;
  std::string linkgame;
  static void reflect(platform::RecordBuilder<CPAdInfo>& r) {
    r.member("cpImg", &CPAdInfo::cpImg).member("linkgame", &CPAdInfo::linkgame);
  }
};

// The cross-promotion panel: steps through its entries in order, one every 5 s of real time, so
// it keeps turning while the game's time scale is 0. A tap opens the entry on show. An empty list
// shows and opens nothing.
class CPAds : public platform::Component {
 public:
  bool isEnablebool = false;  // start the rotation each time the panel is enabled
  std::vector<CPAdInfo> cpAdsInfo;
  platform::Ref<platform::Image> Adsimg;
  int currentAds = 0;  // the entry on show; kept while the panel is off

  void on_enable() override;

  void Ads();
  void CustomAdsUnActive();
  void ClickAds();

 private:
  platform::Sequence StartAdsCp();
};
