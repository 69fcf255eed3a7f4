/*
 * Carries the consent flow through a chain of SDK callbacks, where each handler starts the next
 * step: initialise, update the information, load the form, show it. An error after initialisation,
 * or a status that needs no form, leaves the chain early and goes straight to the delayed
 * `_InitData`. A form dismissed without error sets `isStop` instead, which hands the wait over to
 * `update`. Handlers test their reference to the manager first, so an answer that arrives after
 * its destruction does nothing.
 */
#include "ads/ConsentManager.h"

#include "platform/log.h"
#include "platform/sdk/banner_ads.h"

namespace {
// Handlers hold the manager through a reference that reads empty once it is destroyed.
using Self = platform::Ref<ConsentManager>;

// Joins the adapters into one line for the log, for example "A ready, B not ready".
std::string describe(const platform::InitializationStatus& status) {
  if (status.adapters.empty()) return "no adapters";
  std::string text;
  for (const auto& [adapter, ready] : status.adapters) {
    if (!text.empty()) text += ", ";
    text += adapter + (ready ? " ready" : " not ready");
  }
  return text;
}
}  // namespace

platform::ConsentSdk& ConsentManager::consent() const {
  return runtime().service<platform::ConsentSdk>();
}

void ConsentManager::start() {
  // `isStop` is also a reflected field, so a configured true is cleared here; otherwise `update`
  // could start polling before a form was dismissed.
  isStop = false;
  // The SDK answers on a thread of its own; the manager's state belongs to the main thread.
  platform::Runtime& rt = runtime();
  rt.service<platform::BannerAdsSdk>().initialize(
      [&rt, self = Self(this)](const platform::InitializationStatus& status) {
        // The status is turned into text before the hand-over, so the later step owns its copy and
        // does not depend on the callback's reference still being valid.
        platform::MainThreadDispatcher::RunOnMainThread(rt, [self, text = describe(status)] {
          if (ConsentManager* manager = self.get()) manager->OnAdsInitialized(text);
        });
      });
}

void ConsentManager::OnAdsInitialized(const std::string& status_text) {
  UpdateStatus("Ad SDK is ready. Initialization status: " + status_text);
  UpdateConsentInformation();
}

void ConsentManager::update() {
  if (!isStop) return;
  if (consent().consent_status() != platform::ConsentStatus::obtained) return;
  // Cleared before the delay starts, so the following frames return at the first test and one
  // dismissal schedules the event once.
  isStop = false;
  CallAfterDelay(delayEventTime);
}

void ConsentManager::UpdateConsentInformation() {
  UpdateStatus("Updating consent information.");
  // Not under the age of consent, no debug geography, no test devices.
  const platform::ConsentRequestParameters parameters;
  consent().request_consent_info_update(parameters,
                                        [self = Self(this)](std::optional<platform::ConsentError> error) {
                                          if (ConsentManager* manager = self.get())
                                            manager->OnConsentInfoUpdated(error);
                                        });
}

void ConsentManager::OnConsentInfoUpdated(const std::optional<platform::ConsentError>& error) {
  // A failed update still schedules `_InitData`, so listeners are not held back by an error such
  // as a lost connection.
  if (error) {
    CallAfterDelay(delayEventTime);
    UpdateStatus("Failed to update consent information with error: " + error->message);
    return;
  }
  UpdateStatus(std::string("Consent information updated to ") +
               platform::consent_status_name(consent().consent_status()) +
               ". You may load the consent form.");
  const platform::ConsentStatus status = consent().consent_status();
  // These two outcomes need no answer from the player; with any other status the flow goes on to
  // the form.
  if (status == platform::ConsentStatus::not_required || status == platform::ConsentStatus::obtained) {
    CallAfterDelay(delayEventTime);
  } else {
    LoadConsentForm();
  }
}

void ConsentManager::LoadConsentForm() {
  UpdateStatus("Loading consent form.");
  consent().load_form([self = Self(this)](std::shared_ptr<platform::ConsentForm> form,
                                          std::optional<platform::ConsentError> error) {
    if (ConsentManager* manager = self.get()) manager->OnFormLoaded(std::move(form), error);
  });
}

void ConsentManager::OnFormLoaded(std::shared_ptr<platform::ConsentForm> form,
                                  const std::optional<platform::ConsentError>& error) {
  // The form decides, not the error: a form that arrives is stored and shown, and the error is
  // read only when there is none. With neither, the log says "unknown error".
  if (form) {
    _consentForm = std::move(form);
    UpdateStatus("Consent form is loaded and is ready to show.");
    ShowConsentForm();
    return;
  }
  CallAfterDelay(delayEventTime);
  UpdateStatus("Failed to load consent form with error: " +
               (error ? error->message : std::string("unknown error")));
}

void ConsentManager::ShowConsentForm() {
  // Before any form has loaded there is nothing to show.
  if (!_consentForm) return;
  consent().show_form(_consentForm, [self = Self(this)](std::optional<platform::ConsentError> error) {
    if (ConsentManager* manager = self.get()) manager->OnFormDismissed(error);
  });
}

void ConsentManager::OnFormDismissed(const std::optional<platform::ConsentError>& error) {
  if (error) {
    CallAfterDelay(delayEventTime);
    UpdateStatus("Failed to show consent form with error: " + error->message);
    return;
  }
  // Dismissal alone does not prove consent, so nothing is scheduled here; `update` waits for the
  // status to read obtained.
  isStop = true;
}

// Resets what the SDK holds; `_consentForm` and `isStop` keep their values, and the flow does not
// restart by itself.
void ConsentManager::ResetConsentInformation() {
  consent().reset();
  UpdateStatus("Consent information has been reset.");
}

void ConsentManager::UpdateStatus(const std::string& message) {
  log().info(message);
}

// Returns at once while the wait runs as a sequence. Each call starts its own, so running the flow
// again from a scene control can raise `_InitData` again.
void ConsentManager::CallAfterDelay(float delay) {
  log().info("Delay Event Triggered");
  start_sequence(InvokeAfterDelay(delay));
}

platform::Sequence ConsentManager::InvokeAfterDelay(float delayDuration) {
  co_await platform::wait(delayDuration);
  _InitData.raise();
}

REFLECT_COMPONENT(ConsentManager) {
  r.field("delayEventTime", &ConsentManager::delayEventTime)
      .field("_InitData", &ConsentManager::_InitData)
      .field("isStop", &ConsentManager::isStop)
      .op("UpdateConsentInformation", &ConsentManager::UpdateConsentInformation)
      .op("LoadConsentForm", &ConsentManager::LoadConsentForm)
      .op("ShowConsentForm", &ConsentManager::ShowConsentForm)
      .op("ResetConsentInformation", &ConsentManager::ResetConsentInformation);
}
