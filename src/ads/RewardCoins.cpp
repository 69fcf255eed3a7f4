/*
 * Pay reads the currency from the progress store, adds `amount` through add_coins and writes the
 * result back.
 */
#include "ads/RewardCoins.h"

#include "core/game_store.h"
#include "core/store_keys.h"

void RewardCoins::Pay() {
  core::ProgressStore& store = core::store(runtime());
  store.set_int(core::keys::kCurrency, core::keys::add_coins(store.get_int(core::keys::kCurrency), amount));
}

REFLECT_COMPONENT(RewardCoins) {
  r.field("amount", &RewardCoins::amount).op("Pay", &RewardCoins::Pay);
}
