// The records the PPM model keeps in its heap, and its secondary escape
// estimator. Their sizes are part of the format (they decide when memory runs
// out), so they are packed and checked at compile time; heap references are
// 32-bit offsets (model_allocator.h).
#pragma once

#include <stdint.h>

#pragma pack(push, 1)

// One symbol of a context.
struct PpmSymbolState {
  uint8_t symbol;
  uint8_t frequency;
  // The context one order longer after this symbol; a text position (at or
  // below textEnd) while that context is not built; 0 when none.
  uint32_t childContext;
};

// One context: 12 bytes, one unit. symbolCount 1 makes it a binary context
// whose only state lives inside it (bytes 2 to 7); otherwise bytes 2 to 7 hold
// the frequency sum and the state array. The learning step reads freqSum of a
// binary context too (then it is the state's symbol and frequency), so the
// two views overlay exactly as laid out here.
struct PpmContext {
  uint16_t symbolCount;  // 1 ... 256
  union {
    struct {
      uint16_t freqSum;  // frequencies plus the escape share
      uint32_t states;   // (symbolCount + 1) / 2 units of states
    };
    PpmSymbolState singleState;
  };
  uint32_t shorterContext;  // 0 for the order-0 context
};

#pragma pack(pop)

static_assert(sizeof(PpmSymbolState) == 6, "a symbol state takes 6 bytes");
static_assert(sizeof(PpmContext) == 12, "a context takes one 12-byte unit");

// Secondary escape estimation: an adaptive escape frequency for a class of
// contexts. shift 7 never adapts.
struct SeeContext {
  uint16_t sum;
  uint8_t shift;
  uint8_t count;

  // The escape estimate (never 0); the sum keeps a running remainder.
  uint32_t TakeEstimate() {
    uint32_t r = (uint32_t)sum >> shift;
    sum = (uint16_t)(sum - r);
    return r + (r == 0);
  }
  // After a symbol was found behind the estimate: adapt more slowly over time.
  void Adapt() {
    if (shift < 7 && --count == 0) {
      sum = (uint16_t)(sum * 2);
      count = (uint8_t)(3 << shift);
      shift++;
    }
  }
};
static_assert(sizeof(SeeContext) == 4, "");
