/*
 * Checks when a runtime makes its attached store save. The end of a frame hands the pending writes
 * to the backend as one transaction, while going to the background or quitting also asks for a
 * sync. A counting backend takes the place of the disk, so each step is read off as a number. A
 * second test covers a runtime with no store attached, which still gets a working, empty one.
 */
#include <gtest/gtest.h>

#include "core/game_store.h"
#include "platform/runtime.h"

namespace {

// Counts the transactions the store hands to its backend.
class CountingBackend : public core::StoreBackend {
 public:
  CountingBackend(int& transactions, int& syncs) : transactions_(transactions), syncs_(syncs) {}
  bool write(std::span<const core::StoreEntryView>, std::string&) override {
    ++transactions_;
    return true;
  }
  bool sync(std::string&) override {
    ++syncs_;
    return true;
  }
  std::string location() const override { return "counting"; }

 private:
  // The counters belong to the test, which declares them before the store, so they are still alive
  // if closing the store writes once more.
  int& transactions_;
  int& syncs_;
};

TEST(GameStore, WritesOfAFrameCommitAtItsEndAndAreSyncedAtOnceOnBackgroundOrQuit) {
  int transactions = 0, syncs = 0;
  auto store =
      core::ProgressStore::with_backend(std::make_unique<CountingBackend>(transactions, syncs), {}, nullptr);
  platform::Runtime rt;
  core::install_store(rt, *store);
  EXPECT_EQ(&core::store(rt), store.get());
  core::store(rt).set_int("currency", 100);
  core::store(rt).set_float("sound", 1.0f);
  EXPECT_EQ(transactions, 0);
  rt.frame();
  EXPECT_EQ(transactions, 1);
  rt.frame();  // nothing dirty, nothing written
  EXPECT_EQ(transactions, 1);
  core::store(rt).set_int("currency", 115);
  EXPECT_EQ(syncs, 0);  // frames commit without waiting for the disk
  rt.send_to_background();
  EXPECT_EQ(transactions, 2);
  EXPECT_EQ(syncs, 1);
  core::store(rt).set_int("currency", 130);
  rt.quit();
  EXPECT_EQ(transactions, 3);
  EXPECT_EQ(syncs, 2);
}

TEST(GameStore, ARuntimeWithoutAStoreGetsAnEmptyOneInMemory) {
  platform::Runtime rt;
  EXPECT_EQ(core::store(rt).get_int("currency"), 0);
  core::store(rt).set_string("playername", "Ann");
  EXPECT_EQ(core::store(rt).get_string("playername"), "Ann");
}

}  // namespace
