// The libFuzzer entry of one target, chosen when it is built (DRIVE_FUZZ_TARGET).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::DRIVE_FUZZ_TARGET(data, size);
}
