// One round trip of the decoder with an oracle, for the native fuzz harness
// (scripts/fuzz --roundtrip), the seed loop (roundtrip-soak) and the test
// suite: the input bytes choose the data and the encoder's choices, the test
// encoders (tests/tools: lzenc, ppmenc, filterenc) write the entries, and the
// real Decompressor decodes them from the memory data channel. Every entry
// must give back exactly the bytes it was made of, in full length.
//
// The expected bytes come from a mirror of the window kept here byte by
// byte, not from the encoders' own bookkeeping; the encoder's view of token
// output is compared with it as well, so a fault of the test tools shows as
// such and is not blamed on the decoder.
//
// What an input chooses (all of it from the bytes, beyond their end zeros):
//   - the kind of case: explicit LZ tokens, data through the match finder,
//     both in one solid sequence, LZ and PPM blocks in one entry, filter
//     records of the standard filters, or tokens that start near the window
//     end;
//   - per entry: solid or not, the version, block sizes and table options,
//     the end code;
//   - segments: literal runs of a chosen alphabet and skew (so that 8-bit
//     runs, literal pairs and literal groups of one code length are taken),
//     matches of every kind (length codes of the three distance classes,
//     short matches, recent distances, the last-match repeat, low-distance
//     repeats), block breaks, long matches that fill the window to a chosen
//     distance before its end, PPM literals, matches, runs and escapes;
//   - how the data channel hands the packed bytes over (whole, in fixed or
//     varying pieces), and whether the decoder's test switch keeps literal
//     pairs and 8-bit runs aside.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

struct RoundTripOutcome {
  bool ok = true;        // every entry decoded to its bytes
  bool skipped = false;  // an encoder refused a choice: nothing was decoded
  std::string what;      // the first difference, or why the case was skipped
  uint32_t kind = 0;     // the case kind (see roundtrip_case.cpp)
  uint32_t entries = 0;
  uint64_t bytes = 0;        // expected bytes of all entries
  uint64_t packedBytes = 0;  // stream bytes of all entries
};

// Runs the case the input describes. Deterministic: nothing carries over
// from an earlier case.
RoundTripOutcome RunRoundTripCase(const uint8_t *data, size_t size);
