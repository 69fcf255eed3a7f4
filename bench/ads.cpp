// An SDK callback handed to the main thread, against a bare call of the same handler's steps.
#include <benchmark/benchmark.h>

#include "ads/AdsController.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"

namespace {

using platform::Runtime;

// A controller that has initialised and loaded its banner, whose event handlers are attached.
AdsController& settled(Runtime& rt) {
  AdsController* c = rt.create_object("Ads")->add_component<AdsController>();
  for (int i = 0; i < 300; ++i) rt.frame();
  return *c;
}

void keep_log_small(Runtime& rt) {
  if (rt.log().lines().size() > 100000) rt.log().clear();
}

// The floor: the banner's opened handler (spacers, log line, listener list) called on the main thread.
void BM_BannerOpenedBareCall(benchmark::State& state) {
  Runtime rt;
  AdsController& c = settled(rt);
  for (auto _ : state) {
    c.SetBannerSpace();
    rt.log().info("Banner ad opening.");
    c.OnAdOpeningEvent.raise();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_BannerOpenedBareCall);

// The SDK's callback as the controller attached it: it posts the handler to the main thread's
// queue, which the next frame drains.
void BM_BannerOpenedHandedToMainThread(benchmark::State& state) {
  Runtime rt;
  AdsController& c = settled(rt);
  const std::function<void()> callback = c.bannerView->events.on_opened;
  for (auto _ : state) {
    callback();
    rt.main_thread().drain();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_BannerOpenedHandedToMainThread);

// The whole way of one event: sent by the SDK, run on its worker at the frame's end, the handler
// on the next frame; against the same two frames with nothing sent.
void BM_TwoFramesWithABannerEvent(benchmark::State& state) {
  Runtime rt;
  settled(rt);
  platform::BannerAdsSdk& sdk = rt.service<platform::BannerAdsSdk>();
  for (auto _ : state) {
    sdk.send_event(platform::BannerAdsSdk::Format::banner, platform::BannerAdsSdk::Event::opened);
    rt.frame();
    rt.frame();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_TwoFramesWithABannerEvent);

void BM_TwoFramesWithNothingSent(benchmark::State& state) {
  Runtime rt;
  settled(rt);
  for (auto _ : state) {
    rt.frame();
    rt.frame();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_TwoFramesWithNothingSent);

}  // namespace

BENCHMARK_MAIN();
