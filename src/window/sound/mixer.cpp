/*
 * Turns the state of the runtime's sound sources into a list of voices and sums those voices into
 * stereo blocks. update() compares each enabled source's play and one-shot counts with those it
 * saw last, looks up the clips before taking the mutex, then retargets, restarts, releases or adds
 * voices under it. mix() takes the same mutex and moves each voice's gain towards its target
 * sample by sample. Voices point into the clip cache, whose entries are never removed.
 */
#include "window/sound/mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/widgets.h"

namespace window {
namespace {

constexpr float kRampSeconds = 0.005f;
// Beyond this many voices the oldest one-shot makes room (a sound spammed every frame).
constexpr size_t kMaxVoices = 64;

// 0..1; not a number is 0.
float unit(float v) {
  return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

// The generation fills the high half, so an index used again under a new generation gives a
// different key: generation 2, index 5 becomes 0x0000000200000005.
uint64_t key_of(platform::Id id) {
  return (uint64_t{id.generation} << 32) | id.index;
}

}  // namespace

Mixer::Mixer(platform::Runtime& runtime, int sample_rate)
    : runtime_(runtime),
      sample_rate_(std::max(sample_rate, 1)),
      ramp_step_(1.0f / (kRampSeconds * static_cast<float>(sample_rate_))),
      vehicle_sound_(sample_rate_) {
  voices_.reserve(kMaxVoices + 1);
}

void Mixer::play(std::string_view clip_name, float volume) {
  if (clip_name.empty()) return;
  own_shots_.push_back({&clip(std::string(clip_name)), unit(volume)});
}

// The reference stays valid as more clips are added, since an unordered_map does not move its
// elements when it rehashes; voices rely on this.
const std::vector<float>& Mixer::clip(const std::string& name) {
  auto found = clips_.find(name);
  if (found == clips_.end()) found = clips_.emplace(name, generate_clip(name, sample_rate_)).first;
  return found->second;
}

size_t Mixer::voices() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

void Mixer::update() {
  const float master = unit(runtime_.audio().master_volume());
  wanted_.clear();
  wanted_index_.clear();
  for (platform::AudioSource* source : runtime_.find_components<platform::AudioSource>()) {
    if (!source->active_and_enabled() || source->object().destroy_pending()) continue;
    const uint64_t key = key_of(source->id());
    auto [it, first_time] = seen_.try_emplace(key);
    Seen& seen = it->second;
    if (first_time) seen.id = source->id();
    Wanted w{key, unit(source->volume) * (source->ignore_listener_volume ? 1.0f : master), source->loop,
             source->is_playing()};
    // A play() that is over by now starts nothing, yet its count is still taken below, so it does
    // not start later.
    if (w.playing && source->plays() != seen.plays && !source->clip.name.empty()) {
      w.start = &clip(source->clip.name);
    }
    if (source->one_shots() > seen.one_shots && !source->last_one_shot().name.empty()) {
      w.one_shot = &clip(source->last_one_shot().name);
    }
    seen.plays = source->plays();
    seen.one_shots = source->one_shots();
    wanted_index_.emplace(key, wanted_.size());
    wanted_.push_back(w);
  }
  // Forget the sources that are gone for good; a disabled one keeps its counts, so that its old
  // one-shots do not sound again when it comes back.
  std::erase_if(seen_, [](const auto& entry) { return !platform::ComponentRef(entry.second.id); });

  std::lock_guard lock(mutex_);
  vehicle_sound_.set(vehicle_, master);
  for (Voice& v : voices_) {
    // A fading voice is not revived: if its source plays again, w.start stays set and a new voice
    // is added below.
    if (v.release) continue;
    if (v.own) {
      v.target = v.volume * master;
      continue;
    }
    auto found = wanted_index_.find(v.source);
    if (found == wanted_index_.end()) {
      v.release = true;
      continue;
    }
    Wanted& w = wanted_[found->second];
    if (!v.one_shot && !w.playing) {
      v.release = true;
      continue;
    }
    v.target = w.gain;
    if (v.one_shot) continue;
    v.loop = w.loop;
    if (w.start) {  // played again: the same voice starts over
      v.samples = w.start;
      v.position = 0;
      // Cleared so that the loop below does not add a second voice for the same play.
      w.start = nullptr;
    }
  }
  for (const Wanted& w : wanted_) {
    if (w.start) add_voice({w.source, w.start, 0, w.gain, w.gain, w.loop, false, false});
    if (w.one_shot) add_voice({w.source, w.one_shot, 0, w.gain, w.gain, false, true, false});
  }
  for (const OwnShot& shot : own_shots_) {
    const float gain = shot.volume * master;
    add_voice({0, shot.samples, 0, gain, gain, false, true, false, true, shot.volume});
  }
  own_shots_.clear();
}

// Voices stay in the order they were added, so the first one-shot found is the oldest; without
// one, the oldest voice goes. It is cut off with no fade.
void Mixer::add_voice(Voice voice) {
  if (voices_.size() >= kMaxVoices) {
    auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.one_shot; });
    if (oldest == voices_.end()) oldest = voices_.begin();
    voices_.erase(oldest);
  }
  voices_.push_back(voice);
}

void Mixer::mix(float* stereo_out, int frames) {
  if (!stereo_out || frames <= 0) return;
  const size_t count = static_cast<size_t>(frames);
  std::fill(stereo_out, stereo_out + 2 * count, 0.0f);
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    const std::vector<float>& samples = *v.samples;
    if (v.release) v.target = 0;
    for (size_t i = 0; i < count; ++i) {
      // Tested before the read, so an empty clip is never indexed. A finished voice gets gain 0 as
      // well as release, which lets the erase below drop it at once.
      if (v.position >= samples.size()) {
        if (!v.loop || samples.empty()) {
          v.release = true;
          v.gain = 0;
          break;
        }
        v.position = 0;
      }
      // At 48000 Hz the step is 1/240, so a fade from 1 to 0 takes about 240 samples; the clamp
      // makes the last step land on the target.
      v.gain += std::clamp(v.target - v.gain, -ramp_step_, ramp_step_);
      const float s = samples[v.position++] * v.gain;
      stereo_out[2 * i] += s;
      stereo_out[2 * i + 1] += s;
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return v.release && v.gain <= 0; });
  vehicle_sound_.add_to(stereo_out, count);
  for (size_t i = 0; i < 2 * count; ++i) stereo_out[i] = std::clamp(stereo_out[i], -1.0f, 1.0f);
}

}  // namespace window
