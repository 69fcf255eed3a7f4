#include "window/physics/level_physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "gameplay/gp_gameplay.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/car_physics.h"
#include "platform/sdk/flight.h"
#include "platform/sdk/minimap.h"
#include "platform/sdk/vehicle_physics.h"

namespace window {

namespace {

using platform::Collider;
using platform::Object;
using platform::ObjectRef;
using platform::RigidBody;
using platform::Vec2;
using platform::Vec3;

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = 180 / kPi;
// Box2D moves a body at most 2 units a step: longer steps are cut into pieces of at most this.
constexpr float kMaxSubstep = 1.0f / 60;
constexpr int kMaxSubsteps = 8;
// The thinnest and the widest side or radius a fixture is given.
constexpr float kSmallest = 0.02f, kLargest = 1e4f;
constexpr int kCircleSides = 16;

// How a ground vehicle drives. Accelerations are per unit of mass, so a truck drives like a car of
// the same preset, only longer and heavier in a collision.
struct Handling {
  float accel;          // forward acceleration at full throttle from rest, m/s²
  float top_speed;      // the speed at which full throttle and drag balance, m/s
  float reverse_share;  // reverse acceleration and top speed as a share of forward
  float brake;          // deceleration at full brake, m/s²
  float grip;           // the most sideways acceleration the tyres give before they slide, m/s²
  float turn_rate;      // turning speed at full lock, rad/s
  float turn_speed;     // the speed from which the steering has its full effect, m/s
};
// Arcade: quick, sticky tyres and a sharp turn. Simulation: slower to speed, brakes harder to use,
// and tyres that slide when a turn asks more than about 1.1 g of them.
constexpr Handling kArcade{9, 38, 0.4f, 16, 40, 2.0f, 5};
constexpr Handling kSimulation{5.5f, 32, 0.3f, 10, 11, 1.3f, 8};
constexpr Handling kMotorbike{8, 30, 0.25f, 12, 25, 2.4f, 4};
constexpr float kRolling = 0.4f;         // rolling resistance, m/s²
constexpr float kHandbrake = 6;          // the handbrake's deceleration, m/s²
constexpr float kHandbrakeGrip = 0.25f;  // share of the grip left with the handbrake on
constexpr float kSteerResponse = 8;      // 1/s: how quickly the body's turn follows the steering
constexpr float kWheelRate = 3;          // the smoothed wheel's travel per second (full lock: 1)
constexpr float kButtonDeadZone = 0.05f;
constexpr float kSpeedReading = 3.6f;  // the motorbike's speed reading is in km/h

// The airplane: its throttle lever (0..1, 0.5 the middle) sets the speed it settles at.
constexpr float kFlightTopSpeed = 80;    // m/s at full lever
constexpr float kFlightSpool = 0.4f;     // 1/s: how quickly the speed follows the lever
constexpr float kFlightBrake = 8;        // m/s² at full brake (wheel brake on the ground, air brake aloft)
constexpr float kLeverRate = 0.5f;       // the lever's travel per second at full throttle input
constexpr float kLiftSpeed = 25;         // the speed that holds the airplane up, m/s
constexpr float kClimbRate = 12;         // m/s at full climb
constexpr float kSinkRate = 8;           // m/s when the airplane has no speed at all
constexpr float kFlightTurnRate = 0.6f;  // rad/s at full steer
constexpr float kTaxiSpeed = 10;         // the speed from which the airplane's steering is full, m/s
constexpr float kGround = 0;             // the height of the ground
constexpr float kAloft = 1;              // an airplane placed higher than this is flying
constexpr float kLeverMiddle = 0.5f;

enum class Kind { other, car, bike, plane };

float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}
float unit(float v) {
  return std::clamp(finite_or(v, 0), -1.0f, 1.0f);
}
float dot(b2Vec2 a, b2Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
uint64_t key_of(ObjectRef ref) {
  return (uint64_t{ref.id().index} << 32) | ref.id().generation;
}

// The heading about the vertical axis, degrees: 0 faces +z, 90 faces +x.
float heading_of(const Object& o) {
  const Vec3 f = o.forward();
  return std::atan2(f.x, f.z) * kDegrees;
}
// Box2D's angle turns the other way round, as its y is the world's z.
float angle_of(float heading) {
  return -heading / kDegrees;
}
float heading_difference(float a, float b) {
  return std::remainder(a - b, 360.0f);
}

// What a fixture is made from; a change rebuilds it.
struct ShapeKey {
  bool present = false, sensor = false;
  float width = 0, length = 0, radius = 0;
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

ShapeKey shape_key(const Object& o, const Collider* c) {
  if (!c || !c->enabled()) return {};
  const Vec3 s = o.lossy_scale();
  const float sx = std::fabs(finite_or(s.x, 1)), sz = std::fabs(finite_or(s.z, 1));
  ShapeKey k;
  k.present = true;
  k.sensor = c->is_trigger;
  const float radius = finite_or(c->radius, 0);
  if (radius > 0) {
    k.radius = std::clamp(radius * std::max(sx, sz), kSmallest, kLargest);
  } else {
    k.width = std::clamp(std::fabs(finite_or(c->size.x, 1)) * sx, kSmallest, kLargest);
    k.length = std::clamp(std::fabs(finite_or(c->size.z, 1)) * sz, kSmallest, kLargest);
  }
  return k;
}

float half_height_of(const Object& o, const Collider* c) {
  const float h = c ? std::fabs(finite_or(c->size.y, 1)) : 1;
  return h * std::fabs(finite_or(o.lossy_scale().y, 1)) / 2;
}

}  // namespace

struct LevelPhysics::World {
  // One scene object in the world.
  struct Body {
    ObjectRef object;
    b2Body* body = nullptr;
    b2Fixture* fixture = nullptr;
    ShapeKey shape;
    Kind kind = Kind::other;
    float y = 0, half_height = 0.5f;  // the vertical extent contacts compare
    // The pose last read from or written to the object: anything else is a move by the game.
    Vec3 position;
    float heading = 0;
    float wheel = 0;             // the smoothed steering of the wheel scheme
    float airspeed = 0;          // the airplane's forward speed
    float climb_speed = 0;       // and its vertical speed
    float lever = kLeverMiddle;  // the airplane's throttle where the scene has no lever
    float throttle = 0;          // what the last step applied (the airplane: its lever)
    float slide = 0;             // sideways speed after the last step, m/s
    bool seen = false;
  };

  struct Contacts : b2ContactListener {
    World* world = nullptr;
    // Solid contacts between shapes at different heights do not touch (the airplane over a car).
    void PreSolve(b2Contact* contact, const b2Manifold*) override {
      const Body* a = body_of(contact->GetFixtureA());
      const Body* b = body_of(contact->GetFixtureB());
      if (a && b && !heights_overlap(*a, *b)) contact->SetEnabled(false);
    }
    // How hard a vehicle met something solid: the speed the contact took off it.
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override {
      float total = 0;
      for (int i = 0; i < impulse->count; ++i) total += impulse->normalImpulses[i];
      b2WorldManifold manifold;
      contact->GetWorldManifold(&manifold);
      for (b2Fixture* f : {contact->GetFixtureA(), contact->GetFixtureB()}) {
        const Body* b = body_of(f);
        const float mass = f->GetBody()->GetMass();
        if (!b || b->kind == Kind::other || !(mass > 0)) continue;
        world->impact(*b, {manifold.points[0].x, manifold.points[0].y}, total / mass);
      }
    }
  };

  explicit World(platform::Runtime& rt) : runtime(rt), world(b2Vec2(0, 0)) {
    contacts.world = this;
    world.SetContactListener(&contacts);
  }

  static Body* body_of(b2Fixture* f) {
    return f ? reinterpret_cast<Body*>(f->GetBody()->GetUserData().pointer) : nullptr;
  }
  static bool heights_overlap(const Body& a, const Body& b) {
    return std::fabs(a.y - b.y) <= a.half_height + b.half_height;
  }

  void sync();
  void track(Object& o);
  void rebuild_fixture(Body& b, const ShapeKey& k);
  void drop(std::map<uint64_t, std::unique_ptr<Body>>::iterator it);
  Body* find(ObjectRef ref) const;
  ObjectRef choose_driven() const;
  bool controls_on(Kind kind) const;

  void drive_ground(Body& b, const Handling& h, float throttle, float brake, float steer, bool handbrake,
                    float dt);
  void fly(Body& b, const DriveInput* input, float dt);
  void probe(Body& b, platform::MotorbikeRig& rig);
  void write_back(Body& b);
  void deliver_entries();
  void report_flight(const Body& b);
  void impact(const Body& b, Vec2 at, float speed);
  Shape shape_of(const Body& b) const;

  platform::Runtime& runtime;
  Contacts contacts;
  std::map<uint64_t, std::unique_ptr<Body>> bodies;  // by object, in a fixed order
  std::set<std::pair<uint64_t, uint64_t>> inside;    // (entering, trigger) pairs overlapping now
  ObjectRef driven;
  std::vector<Impact> impacts;  // of the last step
  std::vector<Entry> entries;   // of the last step
  b2World world;                // last, so it goes first
};

void LevelPhysics::World::impact(const Body& b, Vec2 at, float speed) {
  if (!(speed > 0)) return;
  for (Impact& i : impacts) {
    if (i.vehicle == b.object) {
      if (speed > i.speed) i = {b.object, at, speed};
      return;
    }
  }
  impacts.push_back({b.object, at, speed});
}

LevelPhysics::LevelPhysics(platform::Runtime& runtime) : world_(std::make_unique<World>(runtime)) {}
LevelPhysics::~LevelPhysics() = default;

LevelPhysics::World::Body* LevelPhysics::World::find(ObjectRef ref) const {
  if (!ref) return nullptr;
  auto it = bodies.find(key_of(ref));
  return it == bodies.end() ? nullptr : it->second.get();
}

void LevelPhysics::World::drop(std::map<uint64_t, std::unique_ptr<Body>>::iterator it) {
  if (it->second->body) world.DestroyBody(it->second->body);
  bodies.erase(it);
}

void LevelPhysics::World::rebuild_fixture(Body& b, const ShapeKey& k) {
  if (b.fixture) b.body->DestroyFixture(b.fixture);
  b.fixture = nullptr;
  b.shape = k;
  if (!k.present) return;
  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef def;
  if (k.radius > 0) {
    circle.m_radius = k.radius;
    def.shape = &circle;
  } else {
    box.SetAsBox(k.width / 2, k.length / 2);
    def.shape = &box;
  }
  def.density = 1;
  def.friction = 0.3f;
  def.restitution = 0.1f;
  def.isSensor = k.sensor;
  b.fixture = b.body->CreateFixture(&def);
}

void LevelPhysics::World::track(Object& o) {
  const uint64_t key = key_of(o.ref());
  auto& slot = bodies[key];
  const bool made = !slot;
  if (made) slot = std::make_unique<Body>();
  Body& b = *slot;
  if (b.seen) return;
  b.seen = true;
  b.object = o.ref();

  const RigidBody* rigid = o.get_component<RigidBody>();
  const Collider* collider = o.get_component<Collider>();
  const b2BodyType type = !rigid ? b2_staticBody : rigid->is_kinematic ? b2_kinematicBody : b2_dynamicBody;
  b.kind = o.get_component<platform::CarPhysicsVehicle>() ? Kind::car
           : o.get_component<platform::MotorbikeRig>()    ? Kind::bike
           : o.get_component<platform::AirplaneReset>()   ? Kind::plane
                                                          : Kind::other;
  const Vec3 p = o.position();
  const float heading = heading_of(o);
  b.y = p.y;
  b.half_height = half_height_of(o, collider);

  if (made) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(p.x, p.z);
    def.angle = angle_of(heading);
    // Vehicles get their friction from the driving model; anything else loose slows by itself.
    def.linearDamping = b.kind == Kind::other ? 2.0f : 0.0f;
    def.angularDamping = b.kind == Kind::other ? 4.0f : 0.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&b);
    b.body = world.CreateBody(&def);
    // An airplane placed in the air is flying at the speed its lever holds.
    if (b.kind == Kind::plane && p.y > kGround + kAloft) b.airspeed = kLeverMiddle * kFlightTopSpeed;
  } else {
    if (b.body->GetType() != type) {
      b.body->SetType(type);
      if (type != b2_dynamicBody) {
        b.body->SetLinearVelocity(b2Vec2(0, 0));
        b.body->SetAngularVelocity(0);
      }
    }
    // Moved by the game or a script since the last step: the body goes there and stops.
    const float dx = p.x - b.position.x, dz = p.z - b.position.z;
    if (dx * dx + dz * dz > 1e-8f || std::fabs(heading_difference(heading, b.heading)) > 1e-3f) {
      b.body->SetTransform(b2Vec2(p.x, p.z), angle_of(heading));
      b.body->SetLinearVelocity(b2Vec2(0, 0));
      b.body->SetAngularVelocity(0);
      b.body->SetAwake(true);
    }
  }
  b.position = p;
  b.heading = heading;
  const ShapeKey k = shape_key(o, collider);
  if (!(k == b.shape)) rebuild_fixture(b, k);
}

void LevelPhysics::World::sync() {
  for (auto& [key, b] : bodies) b->seen = false;
  // Only objects active in the scene are listed; the rest leave the world.
  for (Collider* c : runtime.find_components<Collider>()) track(c->object());
  for (RigidBody* r : runtime.find_components<RigidBody>()) track(r->object());
  for (auto it = bodies.begin(); it != bodies.end();) {
    auto next = std::next(it);
    if (!it->second->seen || !it->second->object) drop(it);
    it = next;
  }
  driven = choose_driven();
}

ObjectRef LevelPhysics::World::choose_driven() const {
  for (auto* v : runtime.find_components<platform::CarPhysicsVehicle>()) {
    if (v->active_and_enabled() && find(v->object_ref())) return v->object_ref();
  }
  for (auto* rig : runtime.find_components<platform::MotorbikeRig>()) {
    if (find(rig->object_ref())) return rig->object_ref();
  }
  for (auto* plane : runtime.find_components<platform::AirplaneReset>()) {
    if (find(plane->object_ref())) return plane->object_ref();
  }
  return {};
}

// The gameplay scene's on-screen controls of the kind are showing (a cut scene, a closing panel or a
// kind's handover turns them off). Without a gameplay controller, or one without such controls, the
// input always drives.
bool LevelPhysics::World::controls_on(Kind kind) const {
  const gp_gameplay* g = gp_gameplay::instance.get();
  if (!g || &g->runtime() != &runtime) return true;
  std::vector<ObjectRef> sets;
  if (kind == Kind::car) {
    sets = g->_carcontroller;
    sets.insert(sets.end(), g->_Truckcontroller.begin(), g->_Truckcontroller.end());
  } else if (kind == Kind::bike) {
    sets = g->_Bikecontroller;
  } else {
    sets = g->_Aircontroller;
  }
  bool any = false;
  for (const ObjectRef& set : sets) {
    const Object* o = set.get();
    if (!o) continue;
    any = true;
    if (o->active_in_hierarchy()) return true;
  }
  return !any;
}

void LevelPhysics::World::drive_ground(Body& b, const Handling& h, float throttle, float brake, float steer,
                                       bool handbrake, float dt) {
  b2Body* body = b.body;
  const b2Vec2 forward = body->GetWorldVector(b2Vec2(0, 1));
  const b2Vec2 right = body->GetWorldVector(b2Vec2(1, 0));
  const b2Vec2 v = body->GetLinearVelocity();
  const float along = dot(v, forward), side = dot(v, right);

  // Engine against a drag that grows with speed, so each throttle settles at its own speed.
  float accel = h.accel * throttle * (throttle < 0 ? h.reverse_share : 1) - h.accel / h.top_speed * along;
  float dv = accel * dt;
  // Brakes and rolling resistance slow the car down to a stop, never into reverse.
  const float stopping = (kRolling + h.brake * brake + (handbrake ? kHandbrake : 0)) * dt;
  dv -= std::copysign(std::min(stopping, std::fabs(along + dv)), along + dv);
  // The tyres take the sideways speed away up to their grip; beyond it the car slides.
  const float grip = h.grip * (handbrake ? kHandbrakeGrip : 1) * dt;
  const float dv_side = std::clamp(-side, -grip, grip);
  const float m = body->GetMass();
  body->ApplyLinearImpulseToCenter(m * (dv * forward + dv_side * right), true);

  // Steering turns the body by a torque that follows the speed: none at rest, reversed in reverse.
  const float grip_of_speed = std::clamp(std::fabs(along) / h.turn_speed, 0.0f, 1.0f);
  const float turn = -steer * h.turn_rate * grip_of_speed * (along < 0 ? -1.0f : 1.0f);
  const float response = std::min(1.0f, kSteerResponse * dt);
  body->ApplyAngularImpulse(body->GetInertia() * (turn - body->GetAngularVelocity()) * response, true);
}

void LevelPhysics::World::fly(Body& b, const DriveInput* input, float dt) {
  Object* o = b.object.get();
  if (!o) return;
  b2Body* body = b.body;
  const float throttle = input ? unit(input->throttle) : 0;
  const float brake = input ? std::clamp(finite_or(input->brake, 0), 0.0f, 1.0f) : 0;
  const float steer = input ? unit(input->steer) : 0;
  const float climb = input ? unit(input->climb) : 0;

  // The scene's throttle lever when it has one (the game puts it back to the middle on a pause and
  // at the end of a level), else the airplane's own.
  gp_gameplay* g = gp_gameplay::instance.get();
  platform::ScrollLever* lever = g && &g->runtime() == &runtime ? g->throt.get() : nullptr;
  float setting = lever ? lever->value : b.lever;
  setting = std::clamp(finite_or(setting + throttle * kLeverRate * dt, kLeverMiddle), 0.0f, 1.0f);
  if (lever) {
    if (throttle != 0) lever->set_value(setting);
  } else {
    b.lever = setting;
  }
  b.throttle = setting;

  // Nobody at the controls of an airplane on the ground (a cut scene, a closing panel): its brakes
  // hold it, where one in the air flies on at its lever's speed.
  Vec3 p = o->position();
  const bool standing = !input && !(finite_or(p.y, kGround) > kGround);
  float speed = b.airspeed;
  if (!standing) speed += (setting * kFlightTopSpeed - speed) * std::min(1.0f, kFlightSpool * dt);
  speed = std::max(0.0f, speed - kFlightBrake * (standing ? 1 : brake) * dt);
  b.airspeed = speed;

  // Enough speed holds the airplane up and lets it climb; below it, it sinks to the ground.
  float climb_speed = climb * kClimbRate;
  if (speed < kLiftSpeed) climb_speed = std::min(climb_speed, 0.0f) - kSinkRate * (1 - speed / kLiftSpeed);
  const float was = finite_or(p.y, kGround);
  p.y = std::max(kGround, was + climb_speed * dt);
  b.climb_speed = (p.y - was) / dt;
  o->set_position(p);
  b.position = o->position();
  b.y = b.position.y;

  const b2Vec2 forward = body->GetWorldVector(b2Vec2(0, 1));
  body->SetLinearVelocity(speed * forward);
  body->SetAngularVelocity(-steer * kFlightTurnRate * std::min(1.0f, speed / kTaxiSpeed));
}

void LevelPhysics::World::probe(Body& b, platform::MotorbikeRig& rig) {
  const Object* o = b.object.get();
  if (!o || rig.crashed) return;
  const b2Vec2 forward = b.body->GetWorldVector(b2Vec2(0, 1));
  const b2Vec2 front =
      b.body->GetPosition() + (b.shape.radius > 0 ? b.shape.radius : b.shape.length / 2) * forward;
  const Vec3 d = o->rotation() * rig.probe_direction();
  const b2Vec2 reach(d.x * platform::MotorbikeRig::kProbeLength, d.z * platform::MotorbikeRig::kProbeLength);
  if (reach.LengthSquared() < 1e-6f) return;

  // The nearest obstacle tagged "crash" along the ray, at the bike's height.
  struct Ray : b2RayCastCallback {
    const Body* self = nullptr;
    const Object* hit = nullptr;
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override {
      const Body* other = body_of(fixture);
      const Object* target = other ? other->object.get() : nullptr;
      if (!target || other == self || !target->compare_tag(platform::MotorbikeRig::kObstacleTag) ||
          !heights_overlap(*self, *other)) {
        return -1;
      }
      hit = target;
      return fraction;
    }
  } ray;
  ray.self = &b;
  world.RayCast(&ray, front, front + reach);
  if (ray.hit) rig.probe(ray.hit);
}

void LevelPhysics::World::write_back(Body& b) {
  Object* o = b.object.get();
  if (!o || b.body->GetType() != b2_dynamicBody) return;
  const b2Vec2 p = b.body->GetPosition();
  const float heading = -b.body->GetAngle() * kDegrees;
  const Vec3 now = o->position();
  o->set_position({p.x, now.y, p.y});
  // Turned about the vertical axis only, so a pitch or roll the scene gave the object stays.
  const float turn = heading_difference(heading, heading_of(*o));
  if (std::fabs(turn) > 1e-4f) o->set_rotation(platform::Quat::angle_axis(turn, Vec3::up()) * o->rotation());
  b.position = o->position();
  b.heading = heading_of(*o);
  b.y = b.position.y;
}

// A shape whose outline and height overlap a trigger's enters it once, on the step it begins to; a
// trigger counts what has a rigid body, or anything when it has one itself. The overlap is Box2D's
// own test, made each step, so a vehicle frozen inside a zone stays inside it.
void LevelPhysics::World::deliver_entries() {
  std::set<std::pair<uint64_t, uint64_t>> now;
  std::vector<std::pair<ObjectRef, ObjectRef>> entered;
  for (auto& [key, trigger] : bodies) {
    if (!trigger->fixture || !trigger->shape.sensor) continue;
    struct Query : b2QueryCallback {
      std::vector<b2Fixture*> found;
      bool ReportFixture(b2Fixture* fixture) override {
        found.push_back(fixture);
        return true;
      }
    } query;
    world.QueryAABB(&query, trigger->fixture->GetAABB(0));
    for (b2Fixture* f : query.found) {
      Body* other = body_of(f);
      if (!other || other == trigger.get() || !other->object) continue;
      if (trigger->body->GetType() == b2_staticBody && other->body->GetType() == b2_staticBody) continue;
      const uint64_t other_key = key_of(other->object);
      // Two triggers meet once: the runtime delivers the entry to both sides.
      if (other->shape.sensor && other_key < key) continue;
      if (!heights_overlap(*trigger, *other)) continue;
      if (!b2TestOverlap(trigger->fixture->GetShape(), 0, f->GetShape(), 0, trigger->body->GetTransform(),
                         other->body->GetTransform())) {
        continue;
      }
      const auto pair = std::make_pair(other_key, key);
      if (now.insert(pair).second && !inside.count(pair))
        entered.emplace_back(other->object, trigger->object);
    }
  }
  inside.swap(now);
  for (const auto& [entering, zone] : entered) {
    runtime.physics().enter(entering, zone);
    if (const Body* b = find(zone)) entries.push_back({entering, shape_of(*b)});
  }
}

void LevelPhysics::World::report_flight(const Body& b) {
  const Object* o = b.object.get();
  auto* model = runtime.find_service<platform::FlightModel>();
  if (!o || !model) return;
  const b2Vec2 v = b.body->GetLinearVelocity();
  const float height = o->position().y;
  // The altitude probe looks down from below the airplane for the highest solid top under it, the
  // ground at the least.
  const float from = height - platform::FlightModel::kProbeOffset;
  float surface = kGround;
  const b2Vec2 at = b.body->GetPosition();
  struct Under : b2QueryCallback {
    b2Vec2 at;
    const Body* self;
    float from, surface;
    bool ReportFixture(b2Fixture* fixture) override {
      const Body* other = body_of(fixture);
      if (other && other != self && !fixture->IsSensor() && fixture->TestPoint(at)) {
        const float top = other->y + other->half_height;
        if (top <= from) surface = std::max(surface, top);
      }
      return true;
    }
  } under;
  under.at = at;
  under.self = &b;
  under.from = from;
  under.surface = surface;
  b2AABB box;
  box.lowerBound = at - b2Vec2(0.01f, 0.01f);
  box.upperBound = at + b2Vec2(0.01f, 0.01f);
  world.QueryAABB(&under, box);
  std::optional<float> hit;
  if (from >= under.surface) hit = from - under.surface;
  model->report({v.x, b.climb_speed, v.y}, o->forward(), height, hit);
}

void LevelPhysics::step(float dt, const DriveInput& input) {
  World& w = *world_;
  w.impacts.clear();
  w.entries.clear();
  w.sync();
  const float scaled = finite_or(dt, 0) * w.runtime.time().time_scale();
  if (!(scaled > 0)) return;
  const int pieces = static_cast<int>(std::clamp(std::ceil(scaled / kMaxSubstep), 1.0f, float{kMaxSubsteps}));
  const float h = scaled / static_cast<float>(pieces);

  const auto* settings = w.runtime.find_service<platform::CarPhysicsSettings>();
  const bool arcade = !settings || settings->arcade();
  const bool wheel = settings && settings->wheel();
  World::Body* driven = w.find(w.driven);
  const bool controlled = driven && w.controls_on(driven->kind);

  // The steering the scheme gives: a wheel turns towards the input at its own pace, the buttons
  // give full lock at once.
  const float wanted = unit(input.steer);
  if (driven) {
    if (!controlled) {
      driven->wheel = 0;
    } else if (wheel) {
      const float travel = kWheelRate * scaled;
      driven->wheel += std::clamp(wanted - driven->wheel, -travel, travel);
    } else {
      driven->wheel = wanted > kButtonDeadZone ? 1.0f : wanted < -kButtonDeadZone ? -1.0f : 0.0f;
    }
  }

  for (int piece = 0; piece < pieces; ++piece) {
    for (auto& [key, body] : w.bodies) {
      World::Body& b = *body;
      if (b.body->GetType() != b2_dynamicBody || b.kind == Kind::other) continue;
      Object* o = b.object.get();
      if (!o) continue;
      const bool drives = controlled && &b == driven;
      if (b.kind == Kind::plane) {
        w.fly(b, drives ? &input : nullptr, h);
        continue;
      }
      const auto* rig = b.kind == Kind::bike ? o->get_component<platform::MotorbikeRig>() : nullptr;
      const bool rider_on = !rig || !rig->crashed;
      const Handling& handling = b.kind == Kind::bike ? kMotorbike : arcade ? kArcade : kSimulation;
      if (drives && rider_on) {
        b.throttle = unit(input.throttle);
        w.drive_ground(b, handling, unit(input.throttle), std::clamp(finite_or(input.brake, 0), 0.0f, 1.0f),
                       b.wheel, input.handbrake, h);
      } else {
        b.throttle = 0;
        w.drive_ground(b, handling, 0, 0, 0, false, h);
      }
    }
    w.world.Step(h, 8, 3);
    // The motorbikes' speed readings and their crash probes, between the pieces of the step.
    for (auto& [key, body] : w.bodies) {
      World::Body& b = *body;
      Object* o = b.kind == Kind::bike ? b.object.get() : nullptr;
      auto* rig = o ? o->get_component<platform::MotorbikeRig>() : nullptr;
      if (!rig) continue;
      rig->speed = b.body->GetLinearVelocity().Length() * kSpeedReading;
      rig->airborne = false;
      w.probe(b, *rig);
    }
  }
  for (auto& [key, body] : w.bodies) {
    World::Body& b = *body;
    w.write_back(b);
    b.slide =
        b.kind == Kind::other ? 0 : dot(b.body->GetLinearVelocity(), b.body->GetWorldVector(b2Vec2(1, 0)));
  }
  w.deliver_entries();
  if (World::Body* plane = w.find(w.driven); plane && plane->kind == Kind::plane) w.report_flight(*plane);
}

Shape LevelPhysics::World::shape_of(const Body& b) const {
  Shape s;
  s.object = b.object;
  s.sensor = b.shape.sensor;
  if (const Object* o = b.object.get()) {
    s.tag = o->tag();
    s.name = o->name();
  }
  if (b.object == driven) s.steer = b.wheel;
  s.slide = b.slide;
  auto add = [&](b2Vec2 local) {
    const b2Vec2 p = b.body->GetWorldPoint(local);
    s.outline.push_back(Vec2{p.x, p.y});
  };
  if (b.shape.radius > 0) {
    for (int i = 0; i < kCircleSides; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / kCircleSides;
      add(b2Vec2(b.shape.radius * std::cos(a), b.shape.radius * std::sin(a)));
    }
  } else if (b.fixture) {
    const auto* box = static_cast<const b2PolygonShape*>(b.fixture->GetShape());
    for (int i = 0; i < box->m_count; ++i) add(box->m_vertices[i]);
  }
  return s;
}

std::vector<Shape> LevelPhysics::shapes() const {
  std::vector<Shape> out;
  for (const auto& [key, body] : world_->bodies) {
    if (body->fixture) out.push_back(world_->shape_of(*body));
  }
  return out;
}

const std::vector<Impact>& LevelPhysics::impacts() const {
  return world_->impacts;
}

const std::vector<Entry>& LevelPhysics::entries() const {
  return world_->entries;
}

ObjectRef LevelPhysics::driven() const {
  return world_->driven;
}

std::optional<LevelPhysics::Motion> LevelPhysics::motion() const {
  const World::Body* b = world_->find(world_->driven);
  if (!b) return std::nullopt;
  const b2Vec2 v = b->body->GetLinearVelocity();
  Motion m;
  if (b->kind == Kind::plane) {
    m.forward = b->airspeed;
  } else {
    m.forward = dot(v, b->body->GetWorldVector(b2Vec2(0, 1)));
    m.sideways = dot(v, b->body->GetWorldVector(b2Vec2(1, 0)));
  }
  m.throttle = b->throttle;
  for (const Impact& i : world_->impacts) {
    if (i.vehicle == b->object) m.impact = i.speed;
  }
  return m;
}

std::optional<Vec2> LevelPhysics::camera_target() const {
  const World& w = *world_;
  const Object* target = nullptr;
  if (const auto* camera = w.runtime.find_service<platform::FollowCamera>()) {
    if (const platform::CarPhysicsVehicle* vehicle = camera->target.get()) target = &vehicle->object();
  }
  if (!target || !target->active_in_hierarchy()) target = w.driven.get();
  if (!target) return std::nullopt;
  const Vec3 p = target->position();
  return Vec2{p.x, p.z};
}

std::optional<Vec2> LevelPhysics::minimap_centre() const {
  if (const auto* minimap = world_->runtime.find_service<platform::Minimap>()) {
    const Object* target = minimap->target.get();
    if (target && target->active_in_hierarchy()) {
      const Vec3 p = target->position();
      return Vec2{p.x, p.z};
    }
  }
  return camera_target();
}

}  // namespace window
