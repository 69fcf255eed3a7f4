#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "window/sound/mixer.h"

namespace window {
namespace {

constexpr int kBufferFrames = 1024;  // about 21 ms at 48 kHz

void warn(platform::Log& log, const char* why) {
  log.info(std::string("warning: no audio device (") + (why && *why ? why : "unknown reason") +
           "): the game plays without sound");
}

}  // namespace

AudioDevice::AudioDevice(Mixer& mixer) : mixer_(mixer) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    warn(mixer_.runtime().log(), SDL_GetError());
    return;
  }
  audio_started_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = mixer_.sample_rate();
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = kBufferFrames;
  wanted.callback = &AudioDevice::callback;
  wanted.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware takes.
  SDL_AudioSpec got{};
  buffer_.resize(2 * kBufferFrames);
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ == 0) {
    warn(mixer_.runtime().log(), SDL_GetError());
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

AudioDevice::~AudioDevice() {
  // Closing waits for the audio thread, so no callback runs after this.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (audio_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, uint8_t* stream, int bytes) {
  auto& device = *static_cast<AudioDevice*>(self);
  // Mixed into a float buffer of our own and copied, as SDL's byte stream has no float alignment.
  const size_t frame_bytes = 2 * sizeof(float);
  size_t left = bytes > 0 ? static_cast<size_t>(bytes) / frame_bytes : 0;
  while (left > 0) {
    const size_t frames = std::min(left, device.buffer_.size() / 2);
    device.mixer_.mix(device.buffer_.data(), static_cast<int>(frames));
    std::memcpy(stream, device.buffer_.data(), frames * frame_bytes);
    stream += frames * frame_bytes;
    left -= frames;
  }
}

}  // namespace window
