// libFuzzer entry point of the decoder (built by scripts/fuzz).
#include "fuzz_decode_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DecodeFuzzInput(data, size);
  return 0;
}
