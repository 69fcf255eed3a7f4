#pragma once

#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sequence.h"
#include "platform/widgets.h"

// One banner entry: its picture and the promoted app's store identifier.
struct AdData {
  static constexpr const char* kTypeName = "AdData";
  platform::Sprite NativeAD;
  std::string ADPackageName;
  static void reflect(platform::RecordBuilder<AdData>& r) {
    r.member("NativeAD", &AdData::NativeAD).member("ADPackageName", &AdData::ADPackageName);
  }
};

// A picture banner of other apps: shows a random entry in the image on its own object each time it
// is enabled and, while `randFlag` is set, draws again every 3 s of real time. Its link opens the
// store page of the app on show. An empty list shows and opens nothing.
class BannerRandom : public platform::Component {
 public:
  std::vector<AdData> Ads;
  int rand = 0;  // the entry on show
  bool randFlag = true;
  // The store's app-details address, up to and including the identifier parameter.
  std::string storeAddressPrefix = "https://play.google.com/store/apps/details?id=";

  void on_enable() override;

  void RateLinks();

 private:
  void Draw();
  platform::Sequence ChangeBanner();
};
