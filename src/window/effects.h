#pragma once
// The level's small effects, made by the window alone from what the physics and the game did in each
// step: skid marks and dust behind sliding tyres, a flash and a shake on a crash (a hard knock, the
// motorbike's rider thrown, the airplane's crash), coins flying to the counter from a pick-up the
// game took, the bay lighting up when the game took a vehicle in, and a ring bursting when a
// checkpoint is collected. Nothing here touches the game.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/runtime.h"
#include "window/physics/level_physics.h"

namespace window {

class Effects {
 public:
  // Ground effects, in world units (x, z).
  struct Skid {
    platform::Vec2 from, to;
    float width = 0.25f, age = 0;
  };
  struct Puff {
    platform::Vec2 at, drift;  // drift: m/s
    float age = 0, size = 0.6f;
  };
  struct Lit {
    std::vector<platform::Vec2> outline;
    float age = 0;
  };
  struct Burst {
    platform::Vec2 at;
    float radius = 3, age = 0;
  };
  // A coin on its way from where it was picked up to the counter; it starts when its age passes 0.
  struct Coin {
    platform::Vec2 from;
    float age = 0;
  };

  static constexpr float kSkidLife = 10, kPuffLife = 0.8f, kCoinFlight = 0.7f, kBurstLife = 0.6f;
  static constexpr float kSliding = 2;  // m/s sideways: the tyres are sliding
  static constexpr size_t kMostSkids = 600, kMostPuffs = 240;

  // After each fixed step of `dt` seconds (game time), once the runtime's frame took the step's
  // contacts.
  void update(platform::Runtime& runtime, const LevelPhysics& physics, float dt);

  // Forgets every effect and the level they belong to (a new runtime).
  void reset();

  const std::vector<Skid>& skids() const { return skids_; }
  const std::vector<Puff>& puffs() const { return puffs_; }
  const std::vector<Lit>& lit_bays() const { return lit_; }
  const std::vector<Burst>& bursts() const { return bursts_; }
  const std::vector<Coin>& coins() const { return coins_; }
  // How much of the crash flash is on the screen, 0..1.
  float flash() const { return flash_; }
  // Where the crash shake moves the view, in metres.
  platform::Vec2 shake() const;

 private:
  void clear();
  void crash(float strength);
  void slide(const Shape& vehicle, bool motorbike);

  platform::ObjectRef game_;  // the gameplay controller these belong to
  std::vector<Skid> skids_;
  std::vector<Puff> puffs_;
  std::vector<Lit> lit_;
  std::vector<Burst> bursts_;
  std::vector<Coin> coins_;
  float flash_ = 0, shake_ = 0;
  double time_ = 0;
  uint32_t puff_count_ = 0;
  // Per vehicle: where its rear wheels were after the last step while sliding; the crash marks seen.
  std::map<uint64_t, std::vector<platform::Vec2>> wheels_;
  std::map<uint64_t, bool> crashed_;
};

}  // namespace window
