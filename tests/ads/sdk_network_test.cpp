// The SDK stand-ins without the network, as the real SDKs behave: a request made offline fails
// with the SDK's network error after its usual delay, one whose connection goes before its answer
// fails even when the connection is back by then, one that never answers still does not, and the
// secondary network's shows need the network unless their video plays from the device's cache.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/consent.h"
#include "platform/sdk/video_ads.h"

namespace {

using platform::BannerAdsSdk;
using platform::ConsentSdk;
using platform::VideoAdsSdk;

// When the connection is down, against a request answered 10 frames after it is made.
enum class Cut { never, at_request, in_flight, blip };

struct NetworkCase {
  Cut cut;
  const char* primary;    // the primary network's and the consent SDK's error, or "" for an answer
  const char* secondary;  // the secondary network's message with NO_CONNECTION, or ""
};

void PrintTo(const NetworkCase& c, std::ostream* os) {
  const char* names[] = {"online", "offline_at_the_request", "lost_in_flight", "lost_and_back_in_flight"};
  *os << names[static_cast<int>(c.cut)];
}

const NetworkCase kCases[] = {
    {Cut::never, "", ""},
    {Cut::at_request, BannerAdsSdk::kOfflineMessage, VideoAdsSdk::kOfflineMessage},
    {Cut::in_flight, BannerAdsSdk::kConnectionLostMessage, VideoAdsSdk::kConnectionLostMessage},
    {Cut::blip, BannerAdsSdk::kConnectionLostMessage, VideoAdsSdk::kConnectionLostMessage},
};

constexpr double kStep = 1.0 / 60;
constexpr double kDelay = 10 * kStep;

class Network : public ::testing::TestWithParam<NetworkCase> {
 protected:
  void set_online(bool online) { rt.device().reachability = online ? 2 : 0; }

  // Makes the request, with the connection cut as the case says, and runs the frames its answer
  // takes (the answer is due at frame 10 and handed to the game on the frame after).
  template <class Request>
  void request(Request make) {
    const Cut cut = GetParam().cut;
    set_online(cut != Cut::at_request);
    make();
    rt.run_frames(4);
    if (cut == Cut::in_flight || cut == Cut::blip) set_online(false);
    rt.run_frames(3);
    if (cut == Cut::blip) set_online(true);
    rt.run_frames(2);
    EXPECT_FALSE(answered) << "answered before its delay";
    rt.run_frames(3);
    EXPECT_TRUE(answered) << "no answer after its delay";
    set_online(true);
  }

  platform::Runtime rt;
  bool answered = false;
};

TEST_P(Network, PrimaryLoadsFailWithTheNetworkError) {
  BannerAdsSdk& sdk = rt.service<BannerAdsSdk>();
  for (auto& answer : sdk.load_answer) answer.delay = kDelay;
  const std::string expected = GetParam().primary;

  std::optional<platform::AdError> error;
  std::shared_ptr<platform::InterstitialAd> ad;
  request([&] {
    sdk.load_interstitial(
        "unit", {}, [&](std::shared_ptr<platform::InterstitialAd> a, std::optional<platform::AdError> e) {
          answered = true;
          ad = std::move(a);
          error = std::move(e);
        });
  });
  EXPECT_EQ(error.has_value(), !expected.empty());
  EXPECT_EQ(ad != nullptr, expected.empty());
  if (error) {
    EXPECT_EQ(error->message, expected);
    EXPECT_EQ(error->code, platform::AdErrorCode::network_error);
  }
  EXPECT_EQ(sdk.counts(BannerAdsSdk::Format::interstitial).failures, expected.empty() ? 0 : 1);

  // A banner view the same way, through its failed-to-load event.
  answered = false;
  std::string banner_error;
  std::shared_ptr<platform::BannerView> view = sdk.create_banner("banner", platform::AdSize::banner(), 0);
  view->events.on_loaded = [&] { answered = true; };
  view->events.on_failed_to_load = [&](const platform::AdError& e) {
    answered = true;
    banner_error = e.message;
  };
  request([&] { view->load({}); });
  EXPECT_EQ(banner_error, expected);
  EXPECT_EQ(view->loaded(), expected.empty());
}

TEST_P(Network, SecondaryLoadsFailWithNoConnection) {
  struct Listener : platform::VideoInitListener, platform::VideoLoadListener {
    bool* answered;
    std::vector<std::string> calls;
    explicit Listener(bool* a) : answered(a) {}
    void OnSecondaryInitComplete() override { calls.push_back("init"); }
    void OnSecondaryInitFailed(platform::VideoInitError, const std::string&) override {}
    void OnSecondaryAdLoaded(const std::string& placement) override {
      *answered = true;
      calls.push_back("loaded " + placement);
    }
    void OnSecondaryAdFailedToLoad(const std::string& placement, platform::VideoLoadError error,
                                   const std::string& message) override {
      *answered = true;
      calls.push_back("failed " + placement + " " + platform::error_name(error) + " " + message);
    }
  } listener(&answered);
  VideoAdsSdk& sdk = rt.service<VideoAdsSdk>();
  sdk.init_answer.delay = 0;
  sdk.default_load.delay = kDelay - kStep;  // the main thread hears of it a frame later
  sdk.initialize("game", true, &listener);
  rt.run_frames(2);
  ASSERT_TRUE(sdk.is_initialized());

  request([&] { sdk.load("video", &listener); });
  const std::string message = GetParam().secondary;
  ASSERT_EQ(listener.calls.size(), 2u);
  EXPECT_EQ(listener.calls[1], message.empty() ? "loaded video" : "failed video NO_CONNECTION " + message);
  EXPECT_EQ(sdk.loaded("video"), message.empty());
}

TEST_P(Network, ConsentUpdatesAndFormLoadsFailWithTheNetworkError) {
  ConsentSdk& sdk = rt.service<ConsentSdk>();
  sdk.set_delay(kDelay - kStep);
  sdk.set_stored_status(platform::ConsentStatus::required);
  sdk.reset();  // the status reads undetermined until an update succeeds
  const std::string expected = GetParam().primary;

  std::optional<platform::ConsentError> error;
  request([&] {
    sdk.request_consent_info_update({}, [&](std::optional<platform::ConsentError> e) {
      answered = true;
      error = std::move(e);
    });
  });
  EXPECT_EQ(error ? error->message : "", expected);
  // A failed update leaves the status as it was.
  EXPECT_EQ(sdk.consent_status(),
            expected.empty() ? platform::ConsentStatus::required : platform::ConsentStatus::undetermined);

  answered = false;
  std::shared_ptr<platform::ConsentForm> form;
  error.reset();
  request([&] {
    sdk.load_form([&](std::shared_ptr<platform::ConsentForm> f, std::optional<platform::ConsentError> e) {
      answered = true;
      form = std::move(f);
      error = std::move(e);
    });
  });
  EXPECT_EQ(error ? error->message : "", expected);
  EXPECT_EQ(form != nullptr, expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Connection, Network, ::testing::ValuesIn(kCases), test_names::printed);

// An answer that never comes does not come offline either: the SDK is hung, not told of the network.
TEST(NetworkNever, AnAnswerThatNeverComesStaysAway) {
  platform::Runtime rt;
  rt.device().reachability = 0;
  BannerAdsSdk& ads = rt.service<BannerAdsSdk>();
  ads.load_answer[static_cast<int>(BannerAdsSdk::Format::rewarded)].outcome =
      BannerAdsSdk::LoadOutcome::never;
  bool answered = false;
  ads.load_rewarded("unit", {}, [&](auto, auto) { answered = true; });
  ConsentSdk& consent = rt.service<ConsentSdk>();
  consent.set_outcome(ConsentSdk::Step::update, {ConsentSdk::Answer::never, ""});
  consent.request_consent_info_update({}, [&](auto) { answered = true; });
  rt.run_frames(600);
  EXPECT_FALSE(answered);
}

struct ShowListener : platform::VideoInitListener, platform::VideoLoadListener, platform::VideoShowListener {
  std::vector<std::string> calls;
  void OnSecondaryInitComplete() override {}
  void OnSecondaryInitFailed(platform::VideoInitError, const std::string&) override {}
  void OnSecondaryAdLoaded(const std::string&) override {}
  void OnSecondaryAdFailedToLoad(const std::string&, platform::VideoLoadError, const std::string&) override {}
  void OnSecondaryShowFailure(const std::string& placement, platform::VideoShowError error,
                              const std::string& message) override {
    calls.push_back("failure " + placement + " " + platform::error_name(error) + " " + message);
  }
  void OnSecondaryShowStart(const std::string& placement) override { calls.push_back("start " + placement); }
  void OnSecondaryShowClick(const std::string&) override {}
  void OnSecondaryShowComplete(const std::string& placement, platform::VideoCompletionState state) override {
    calls.push_back("complete " + placement + " " + platform::state_name(state));
  }
};

// A loaded video shown offline fails with NO_CONNECTION and is used up; one the device has cached
// plays offline to its end. Carrier data is a connection like a local network.
TEST(NetworkShows, SecondaryShowsNeedTheNetworkUnlessCached) {
  platform::Runtime rt;
  VideoAdsSdk& sdk = rt.service<VideoAdsSdk>();
  ShowListener listener;
  sdk.init_answer.delay = 0;
  sdk.default_load.delay = 0;
  sdk.default_show.complete_after = 0;
  sdk.show_answers["cached"] = sdk.default_show;
  sdk.show_answers["cached"].cached = true;
  sdk.initialize("game", true, &listener);
  rt.run_frames(2);
  sdk.load("streamed", &listener);
  sdk.load("cached", &listener);
  sdk.load("carried", &listener);
  rt.run_frames(2);
  ASSERT_TRUE(sdk.loaded("streamed") && sdk.loaded("cached") && sdk.loaded("carried"));
  rt.device().reachability = 1;
  sdk.show("carried", &listener);
  rt.run_frames(3);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"start carried", "complete carried COMPLETED"}));
  listener.calls.clear();

  rt.device().reachability = 0;
  sdk.show("streamed", &listener);
  rt.run_frames(2);
  EXPECT_EQ(sdk.counts("streamed").started, 0);
  EXPECT_FALSE(sdk.loaded("streamed"));
  sdk.show("cached", &listener);
  rt.run_frames(3);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{
                                "failure streamed NO_CONNECTION " + std::string(VideoAdsSdk::kOfflineMessage),
                                "start cached", "complete cached COMPLETED"}));
}

// The SDK refuses a load before it is initialised without asking the network.
TEST(NetworkShows, ALoadBeforeInitialisationFailsAsSuchOffline) {
  platform::Runtime rt;
  rt.device().reachability = 0;
  VideoAdsSdk& sdk = rt.service<VideoAdsSdk>();
  struct : platform::VideoLoadListener {
    std::string failed;
    void OnSecondaryAdLoaded(const std::string&) override {}
    void OnSecondaryAdFailedToLoad(const std::string&, platform::VideoLoadError error,
                                   const std::string&) override {
      failed = platform::error_name(error);
    }
  } listener;
  sdk.load("video", &listener);
  rt.run_frames(2);
  EXPECT_EQ(listener.failed, "INITIALIZE_FAILED");
}

}  // namespace
