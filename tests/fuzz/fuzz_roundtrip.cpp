// libFuzzer entry point of the decoder's round trips (scripts/fuzz
// --roundtrip): any difference aborts, so that libFuzzer keeps the input.
#include <stdio.h>
#include <stdlib.h>

#include "roundtrip_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RoundTripOutcome r = RunRoundTripCase(data, size);
  if (!r.ok) {
    fprintf(stderr, "roundtrip: %s\n", r.what.c_str());
    abort();
  }
  return 0;
}
