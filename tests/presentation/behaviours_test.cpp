// The small per-frame behaviours: facing, scrolling, circling and spinning, and the marker.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime.h"
#include "platform/widgets.h"
#include "presentation/ge.h"
#include "presentation/lookat.h"
#include "presentation/offsetmove.h"
#include "presentation/rotatearround.h"
#include "presentation/wingsrotate.h"

using namespace platform;

namespace {

// Runs small per-frame components inside a real Runtime and checks the transforms, materials and
// marker values they produce. The fixture loads an empty scene, then each test builds its objects,
// attaches a component, advances frames and reads the state left behind. Expected values come from
// game time, at a sixtieth of a second a frame unless a test sets another step or time scale.
// Vectors are compared component by component within a tolerance, because rotations leave rounding
// error.
void expect_near(Vec3 got, Vec3 want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

class BehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene builder adds nothing, so a test sees only the objects it makes itself. A failed
    // load ends the set-up fatally, and GoogleTest then skips the test body.
    rt_.register_scene("level", 0, code_scene([](Runtime&) {}));
    ASSERT_TRUE(rt_.load_scene_now("level"));
  }
  ObjectRef make(const char* name, Vec3 at = {}) {
    ObjectRef o = rt_.create_object(name);
    o->set_position(at);
    return o;
  }

  // GoogleTest builds a new fixture for each test, so tags, materials and time scale do not carry
  // over.
  Runtime rt_;
};

TEST_F(BehaviourTest, LookatTakesTheCheckpointAndTheNextOneWhenItIsGone) {
  ObjectRef arrow = make("Arrow");
  auto* look = arrow->add_component<lookat>();
  rt_.frame();  // nothing tagged yet: it stays as it is
  EXPECT_EQ(arrow->rotation(), Quat::identity());
  EXPECT_FALSE(look->target);

  ObjectRef first = make("Check1", {10, 0, 0});
  first->set_tag("check");
  ObjectRef second = make("Check2", {0, 0, -10});
  second->set_tag("check");
  rt_.frame();
  EXPECT_EQ(look->target, first);
  expect_near(arrow->forward(), {1, 0, 0});

  rt_.destroy(first);
  rt_.run_frames(2);
  EXPECT_EQ(look->target, second);
  expect_near(arrow->forward(), {0, 0, -1});

  // A target set in the scene is kept, tagged or not.
  ObjectRef above = make("Above", {0, 0, 10});
  // The second checkpoint still exists and is tagged, so a fresh search would face -z; facing +z
  // shows the assigned target wins.
  look->target = above;
  rt_.frame();
  expect_near(arrow->forward(), {0, 0, 1});
}

TEST_F(BehaviourTest, OffsetmoveScrollsItsOwnMaterialWithGameTime) {
  rt_.materials().get("Road").main_texture = "asphalt";
  ObjectRef road = make("Road");
  auto* renderer = road->add_component<Renderer>();
  renderer->material.name = "Road";
  ObjectRef other = make("Verge");
  other->add_component<Renderer>()->material.name = "Road";
  auto* scroll = road->add_component<offsetmove>();
  EXPECT_EQ(scroll->scrollSpeed, 1);

  rt_.run_frames(150);  // 2.5 s
  // The name is read only after frames have run, because the component gives the renderer a
  // material of its own. The reference is kept and reread after later frames.
  const Material& own = rt_.materials().get(renderer->material.name);
  EXPECT_NE(renderer->material.name, "Road");
  EXPECT_EQ(own.main_texture, "asphalt");
  EXPECT_FLOAT_EQ(own.texture_offset.x, 0);
  EXPECT_NEAR(own.texture_offset.y, 2.5, 1e-5);
  EXPECT_EQ(rt_.materials().get("Road").texture_offset, (Vec2{0, 0}));  // the verge does not scroll

  rt_.time().set_time_scale(0);
  rt_.run_frames(30);
  EXPECT_NEAR(own.texture_offset.y, 2.5, 1e-5);
  rt_.time().set_time_scale(1);
  scroll->scrollSpeed = -2;
  rt_.frame();
  // The offset is speed times total game time, not a running sum: -2 * (2.5 + 1/60) is about
  // -5.033, where adding per-frame steps would give about 2.467.
  EXPECT_NEAR(own.texture_offset.y, -2 * (2.5 + 1.0 / 60), 1e-4);
}

TEST_F(BehaviourTest, OffsetmoveWithoutARendererDoesNothing) {
  ObjectRef bare = make("Bare");
  auto* scroll = bare->add_component<offsetmove>();
  rt_.run_frames(3);
  EXPECT_FALSE(scroll->rend);
}

TEST_F(BehaviourTest, RotatearroundCirclesTheTargetAtItsSpeed) {
  ObjectRef centre = make("Centre", {5, 0, 0});
  ObjectRef moon = make("Moon", {15, 2, 0});
  auto* circle = moon->add_component<rotatearround>();
  circle->target = centre;
  circle->speed = 0;
  rt_.run_frames(10);
  EXPECT_EQ(moon->position(), (Vec3{15, 2, 0}));

  circle->speed = 90;  // a quarter turn a second, about world up: +x goes to -z
  rt_.run_frames(60);
  // Sixty frames make one second, so 90 degrees: the offset from the centre goes from (10, 2, 0)
  // to (0, 2, -10). The next check shows the object turns with its orbit.
  expect_near(moon->position(), {5, 2, -10});
  expect_near(moon->euler_angles(), {0, 90, 0});
  circle->speed = -90;
  rt_.run_frames(60);
  expect_near(moon->position(), {15, 2, 0});

  // Moving the centre moves the circle.
  centre->set_position({0, 0, 0});
  circle->speed = 180;
  rt_.run_frames(60);
  // The radius is taken from the current positions, now 15 rather than 10, and half a turn flips x
  // while the height stays 2.
  expect_near(moon->position(), {-15, 2, 0});

  // It circles on game time: at a time scale of 0 it stands still.
  rt_.time().set_time_scale(0);
  rt_.run_frames(30);
  expect_near(moon->position(), {-15, 2, 0});
  rt_.time().set_time_scale(1);

  // The speed is still 180 here, so only the empty target keeps the object in place.
  circle->target = ObjectRef();
  rt_.run_frames(5);
  expect_near(moon->position(), {-15, 2, 0});
}

TEST_F(BehaviourTest, WingsTurnEightHundredDegreesASecondAboutTheirOwnUp) {
  struct Case {
    double step;
    float per_frame;
  };
  for (const Case c : {Case{1.0 / 30, 26.666666f}, Case{1.0 / 60, 13.333333f}}) {
    SCOPED_TRACE(c.step);
    rt_.time().set_step(c.step);
    ObjectRef wing = make("Wing");
    wing->set_euler_angles({90, 0, 0});  // the wing's up is the world's forward
    wing->add_component<wingsrotate>();
    rt_.frame();
    // Multiplying the spin on the right turns about the wing's own up; the reverse order would
    // turn about the world's. The angle is 800 times the step, so 800 / 30 gives 26.67 degrees.
    const Quat spun = Quat::euler({90, 0, 0}) * Quat::angle_axis(c.per_frame, {0, 1, 0});
    const Vec3 right = wing->rotation() * Vec3{1, 0, 0};
    expect_near(right, spun * Vec3{1, 0, 0}, 1e-4f);
    // The starting pitch leaves right at +x, so its angle from +x is the spin alone. The arc
    // cosine loses the sign, which the vector check above covers.
    EXPECT_NEAR(std::acos(dot(right, {1, 0, 0})) * 180 / 3.14159265, c.per_frame, 1e-2);
    rt_.time().set_time_scale(0);
    const Quat held = wing->rotation();
    rt_.frame();
    EXPECT_EQ(wing->rotation(), held);
    rt_.time().set_time_scale(1);
    rt_.destroy(wing);
  }
}

TEST_F(BehaviourTest, TheMarkerIsAHalfUnitRayForwardAndACubeInTheObjectsFrame) {
  ObjectRef post = make("Post", {1, 2, 3});
  post->set_euler_angles({0, 90, 0});
  auto* gizmo = post->add_component<GizmoObject1>();
  EXPECT_EQ(gizmo->GColor, Color::white());
  EXPECT_EQ(gizmo->GSize, 1);
  gizmo->GSize = 2.5f;
  const GizmoObject1::Marker m = gizmo->marker();
  expect_near(m.ray_from, {1, 2, 3});
  // A yaw of 90 degrees points forward along +x, so half a unit takes x from 1 to 1.5. GSize is
  // 2.5 here and changes the cube's edge, not the ray's length.
  expect_near(m.ray_to, {1.5f, 2, 3});
  EXPECT_EQ(m.cube_edge, 2.5f);
  EXPECT_EQ(m.cube_rotation, post->rotation());
  post->add_component<ge>();
  rt_.run_frames(2);  // neither draws nor moves anything
  expect_near(post->position(), {1, 2, 3});
}

}  // namespace
