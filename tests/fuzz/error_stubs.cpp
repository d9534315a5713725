// The error-reporter functions the decoder core calls, for the native fuzz
// build: an allocation failure there is a finding, not an exit code.
#include <stdio.h>
#include <stdlib.h>

#include "errors/error_reporter.h"

int32_t ErrorReporter::exitCode = 0;

void ErrorReporter::FailOutOfMemory() {
  fprintf(stderr, "decoder: out of memory\n");
  abort();
}

void ErrorReporter::FatalExit(int32_t code) {
  fprintf(stderr, "decoder: fatal exit %d\n", (int)code);
  abort();
}
