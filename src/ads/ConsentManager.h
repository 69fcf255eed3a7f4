#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sdk/consent.h"
#include "platform/sequence.h"

// Runs the player's consent step for advertising once, when its scene starts: initialises the ad
// SDK, updates the consent information, loads and shows the consent form while consent is still
// needed, and fires `_InitData` `delayEventTime` seconds of game time after the outcome is settled.
// A form dismissed without consent being obtained leaves `_InitData` unfired for good, so only what
// may wait for ever is wired to it. Every SDK handler runs on the main thread.
class ConsentManager : public platform::Component {
 public:
  float delayEventTime = 0;
  platform::Event _InitData;
  // The form was dismissed without error: the status is polled each frame until it reads obtained.
  bool isStop = false;

  void start() override;
  void update() override;

  void UpdateConsentInformation();
  void LoadConsentForm();
  void ShowConsentForm();
  void ResetConsentInformation();

 private:
  void OnAdsInitialized(const std::string& status_text);
  void OnConsentInfoUpdated(const std::optional<platform::ConsentError>& error);
  void OnFormLoaded(std::shared_ptr<platform::ConsentForm> form,
                    const std::optional<platform::ConsentError>& error);
  void OnFormDismissed(const std::optional<platform::ConsentError>& error);

  void UpdateStatus(const std::string& message);
  void CallAfterDelay(float delay);
  platform::Sequence InvokeAfterDelay(float delayDuration);

  platform::ConsentSdk& consent() const;

  std::shared_ptr<platform::ConsentForm> _consentForm;
};
