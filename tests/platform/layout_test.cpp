#include "platform/layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "../case_names.h"
#include "platform/runtime.h"

using namespace platform;

namespace platform {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}
}  // namespace platform

namespace {

constexpr Rect kScreen{0, 0, kReferenceWidth, kReferenceHeight};

struct PlaceCase {
  const char* name;
  RectLayout layout;
  Rect parent, expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class Place : public ::testing::TestWithParam<PlaceCase> {};

// Anchors, pivot, position and size each move the rect their own way, in a parent that is not at
// the origin, so that a mixed-up axis or a forgotten offset shows.
TEST_P(Place, PutsTheRectWhereItsLayoutSays) {
  const PlaceCase& c = GetParam();
  const Rect r = place(c.layout, c.parent);
  EXPECT_FLOAT_EQ(r.x, c.expected.x);
  EXPECT_FLOAT_EQ(r.y, c.expected.y);
  EXPECT_FLOAT_EQ(r.w, c.expected.w);
  EXPECT_FLOAT_EQ(r.h, c.expected.h);
}

const Rect kParent{100, 50, 800, 400};
INSTANTIATE_TEST_SUITE_P(
    Layouts, Place,
    ::testing::Values(
        PlaceCase{"defaults_a_point_at_the_centre", {}, kParent, {500, 250, 0, 0}},
        PlaceCase{"fixed_size_centred", {.size = {200, 80}}, kParent, {400, 210, 200, 80}},
        PlaceCase{
            "stretched_fills_the_parent", {.anchor_min = {0, 0}, .anchor_max = {1, 1}}, kParent, kParent},
        PlaceCase{"stretched_with_an_inset",
                  {.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {-40, -20}},
                  kParent,
                  {120, 60, 760, 380}},
        PlaceCase{"bottom_right_corner_with_a_margin",
                  {.anchor_min = {1, 1},
                   .anchor_max = {1, 1},
                   .pivot = {1, 1},
                   .position = {-20, -10},
                   .size = {200, 80}},
                  kParent,
                  {680, 360, 200, 80}},
        PlaceCase{"top_left_pivot_moves_down_and_right",
                  {.anchor_min = {0, 0},
                   .anchor_max = {0, 0},
                   .pivot = {0, 0},
                   .position = {30, 40},
                   .size = {10, 20}},
                  kParent,
                  {130, 90, 10, 20}},
        PlaceCase{"bottom_strip_stretched_across",
                  {.anchor_min = {0, 1}, .anchor_max = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 150}},
                  kParent,
                  {100, 300, 800, 150}},
        PlaceCase{"anchors_spanning_part_with_a_pivot_off_centre",
                  {.anchor_min = {0.25f, 0.5f},
                   .anchor_max = {0.75f, 0.5f},
                   .pivot = {0, 0.25f},
                   .position = {5, 0},
                   .size = {0, 40}},
                  kParent,
                  {305, 240, 400, 40}},
        PlaceCase{"a_parent_too_small_leaves_an_empty_rect_at_the_pivot",
                  {.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {-1000, -100}},
                  kParent,
                  {500, 100, 0, 300}}),
    test_names::printed);

TEST(ScreenRect, FollowsTheParentsAndTakesTheParentsRectWithoutOne) {
  Runtime rt;
  ObjectRef panel = rt.create_object("Panel");
  ObjectRef group = rt.create_object("Group");
  ObjectRef button = rt.create_object("Button");
  ObjectRef bare = rt.create_object("Bare");
  group->set_parent(panel.get());
  button->set_parent(group.get());
  panel->rect = RectLayout{.size = {1000, 600}};
  button->rect = RectLayout{.anchor_min = {0, 1},
                            .anchor_max = {1, 1},
                            .pivot = {0.5f, 1},
                            .position = {0, -20},
                            .size = {-40, 100}};

  EXPECT_EQ(screen_rect(*bare.get(), kScreen), kScreen);
  EXPECT_EQ(screen_rect(*panel.get(), kScreen), (Rect{460, 240, 1000, 600}));
  EXPECT_EQ(screen_rect(*group.get(), kScreen), (Rect{460, 240, 1000, 600}));
  EXPECT_EQ(screen_rect(*button.get(), kScreen), (Rect{480, 720, 960, 100}));
  // On another screen, the same layout: the panel keeps its size, centred.
  EXPECT_EQ(screen_rect(*panel.get(), (Rect{0, 0, 1280, 720})), (Rect{140, 60, 1000, 600}));

  // A copy keeps the rects of the tree it was copied from.
  ObjectRef copy = rt.instantiate(*panel.get(), {}, Quat::identity());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->rect, panel->rect);
  ObjectRef copied_button = copy->child(0)->child(0);
  ASSERT_TRUE(copied_button);
  EXPECT_EQ(screen_rect(*copied_button.get(), kScreen), (Rect{480, 720, 960, 100}));
}

// Deeper than the rects gathered on the stack: every level counts, in order from the root.
TEST(ScreenRect, PlacesEveryLevelOfADeepHierarchy) {
  Runtime rt;
  ObjectRef parent;
  for (int level = 0; level < 40; ++level) {
    ObjectRef o = rt.create_object("L" + std::to_string(level));
    if (parent) o->set_parent(parent.get());
    // Each level fills its parent less 4 pixels and moves 1 to the right: the order shows in x.
    o->rect = RectLayout{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .position = {1, 0}, .size = {-4, -4}};
    parent = o;
  }
  // x: 2 of inset and 1 of shift per level; the size shrinks by 4 per level.
  EXPECT_EQ(screen_rect(*parent.get(), kScreen), (Rect{120, 80, 1920 - 160, 1080 - 160}));
  ObjectRef deepest_on_stack = rt.find("L31");
  ASSERT_TRUE(deepest_on_stack);
  EXPECT_EQ(screen_rect(*deepest_on_stack.get(), kScreen), (Rect{96, 64, 1920 - 128, 1080 - 128}));
}

}  // namespace
