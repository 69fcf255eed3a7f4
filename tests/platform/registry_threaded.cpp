// The registry registers a declared class the first time it is looked up, by name, by type or in the
// list of all classes, once, even when threads look it up at the same moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <typeindex>
#include <vector>

#include "platform/reflect.h"

using namespace platform;

namespace {

// Classes that no other test looks up, so that each lookup here is the first of its class.
struct FoundByName : Component {
  int count = 0;
};
struct FoundByType : Component {
  float speed = 0;
};
struct FoundInTheList : Component {
  bool flag = false;
};
struct RacedOne : Component {
  int a = 0;
};
struct RacedTwo : Component {
  int b = 0;
};

}  // namespace

REFLECT_COMPONENT(FoundByName) {
  r.field("count", &FoundByName::count);
}
REFLECT_COMPONENT(FoundByType) {
  r.field("speed", &FoundByType::speed);
}
REFLECT_COMPONENT(FoundInTheList) {
  r.field("flag", &FoundInTheList::flag);
}
REFLECT_COMPONENT(RacedOne) {
  r.field("a", &RacedOne::a);
}
REFLECT_COMPONENT(RacedTwo) {
  r.field("b", &RacedTwo::b);
}

TEST(Registry, ADeclaredClassIsRegisteredWhenFirstLookedUpAndOnlyThen) {
  Registry& registry = Registry::instance();
  const ClassInfo* by_name = registry.find("FoundByName");
  ASSERT_NE(by_name, nullptr);
  ASSERT_NE(by_name->field("count"), nullptr);
  EXPECT_EQ(registry.find(std::type_index(typeid(FoundByName))), by_name);
  EXPECT_EQ(registry.find("FoundByName"), by_name);

  const ClassInfo* by_type = registry.find(std::type_index(typeid(FoundByType)));
  ASSERT_NE(by_type, nullptr);
  EXPECT_EQ(by_type->name, "FoundByType");
  EXPECT_EQ(registry.find("FoundByType"), by_type);
  ASSERT_TRUE(by_type->create);
  EXPECT_EQ(registry.of(*by_type->create()), by_type);

  const std::vector<const ClassInfo*> all = registry.classes();
  const auto listed =
      std::find_if(all.begin(), all.end(), [](const ClassInfo* c) { return c->name == "FoundInTheList"; });
  ASSERT_NE(listed, all.end());
  EXPECT_EQ(registry.find("FoundInTheList"), *listed);

  EXPECT_EQ(registry.find("NoSuchClass"), nullptr);
  EXPECT_EQ(registry.find(std::type_index(typeid(int))), nullptr);
  EXPECT_EQ(registry.service("FoundByName"), nullptr);  // a component, not a service
}

TEST(Registry, ThreadsLookingUpAClassAtOnceFindTheOneRegistration) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<const ClassInfo*> one(kThreads), two(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      one[t] = t % 2 ? Registry::instance().find("RacedOne")
                     : Registry::instance().find(std::type_index(typeid(RacedOne)));
      two[t] = Registry::instance().find("RacedTwo");
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(one[0], nullptr);
  ASSERT_NE(two[0], nullptr);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(one[t], one[0]);
    EXPECT_EQ(two[t], two[0]);
  }
  EXPECT_NE(one[0]->field("a"), nullptr);
  EXPECT_NE(two[0]->field("b"), nullptr);
}
