// The PPM model of PPM blocks (the PPMd variant H kind): contexts of up to 64
// preceding bytes kept in the model heap, binary contexts with adaptive
// probabilities, secondary escape estimation, and the range decoder.
//
// The encoder keeps an identical model, so every rule, constant and order of
// updates is part of the format. The updates where a symbol is found and the
// decoding of the top context are at the end of this header (inline, for the
// decoder's hot path and the encoder alike), the escapes in ppm_model.cpp,
// the learning after each byte in ppm_learning.cpp. Members are public: the
// decompressor drives the model and the test encoder shares the update code.
//
// Model invariants (between bytes, while a heap is held):
//   - currentContext and topContext lie above textEnd and not above
//     heapLimit; the order-0 context holds all 256 symbols;
//   - every context's symbols are a subset of its shorter context's;
//   - a multi-symbol context's freqSum exceeds the sum of its frequencies.
// Damaged data cannot break them (the model only learns decoded bytes), but
// every division and every walk is still checked, so that a broken invariant
// makes DecodeByte fail instead of reading outside the heap.
#pragma once

#include <stdint.h>

#include "unpack/ppm/model_allocator.h"
#include "unpack/ppm/ppm_records.h"
#include "unpack/ppm/range_decoder.h"

// Steps of the per-byte path that the compiler must not keep as calls.
#if defined(__GNUC__)
#define ZOL_PPM_HOT inline __attribute__((always_inline))
#else
#define ZOL_PPM_HOT inline
#endif

static const int32_t kPpmMaxOrder = 64;
static const uint32_t kPpmMaxFrequency = 124;  // above it a context is rescaled
static const uint32_t kBinaryScale = 1u << kBinaryScaleBits;
static const uint32_t kSeeRows = 25;
static const uint32_t kSeeColumns = 16;
static const uint32_t kBinaryRows = 128;
static const uint32_t kBinaryColumns = 64;

// What one byte's decoding hands to the next: the range decoder's interval
// and the context the next byte starts from. A decoding loop keeps it in
// registers across bytes (DecodeByte(PpmFrame &)), so no byte reloads it
// through the model. Between bytes the model's currentContext equals
// context; topContext (read by the learning alone) and the range decoder's
// fields are behind until the learning or StoreFrame.
struct PpmFrame {
  uint32_t low, code, range;
  uint32_t context;
  // A found symbol's child above this is the next byte's context without
  // learning: the text end at the top order, otherwise all ones.
  uint32_t descendAbove;
};

class PpmModel {
 public:
  PpmModel();

  // Reads a PPM block start from source; true when the model can decode.
  bool StartBlock(const PpmByteSource &source, int32_t &escapeChar);
  // The next byte (0 ... 255), or -1 for damaged data.
  int32_t DecodeByte() {
    PpmFrame f = LoadFrame();
    int32_t c = DecodeByte(f);
    if (c != -1) StoreFrame(f);
    return c;
  }
  // The same for a loop that holds the frame; after -1 the model is only fit
  // for a restart.
  int32_t DecodeByte(PpmFrame &f);
  PpmFrame LoadFrame() const {
    return PpmFrame{rangeDecoder.low, rangeDecoder.code, rangeDecoder.range, currentContext, DescendAbove()};
  }
  void StoreFrame(const PpmFrame &f) {
    topContext = f.context;
    rangeDecoder.low = f.low;
    rangeDecoder.code = f.code;
    rangeDecoder.range = f.range;
  }
  // A matched state's child above this is the next byte's context as it is;
  // at or below it (a text position, or any child below the top order) the
  // byte is learnt.
  uint32_t DescendAbove() const { return allocator.textEnd | (0u - (uint32_t)(orderFall != 0)); }
  // After damaged data: a fresh 1 MB model of order 2.
  void ResetToMinimal();

  // --- model start and restart ---
  void BeginModel(int32_t order);
  void ResetModel();
  void NewMaskGeneration() {
    maskGeneration = 1;
    memset(symbolMask, 0, sizeof(symbolMask));
  }

  // --- decoding steps (ppm_model.cpp) ---
  // After an escape from the top context: the shorter contexts until one
  // holds the symbol; false for damaged data. The range decoder's fields
  // hold the state on entry and exit.
  bool DecodeEscaped(PpmContext *x);
  // One shorter context reached by escaping; low and range are updated.
  bool DecodeAfterEscape(PpmContext *x, uint32_t &low, uint32_t code, uint32_t &range);
  // The binary probability cell of binary context x (also sets
  // highSymbolContext from the previous byte's state).
  uint16_t *SelectBinaryProbability(PpmContext *x);
  // The SEE context for an escape from x with diff unmasked symbols; *escape
  // receives the escape frequency.
  SeeContext *SelectSeeContext(PpmContext *x, int32_t diff, uint32_t *escape);
  // Steps 5 and 6 of a byte: move to the child context, or learn.
  void FinishByte() {
    uint32_t child = State(matchedState)->childContext;
    if (child > DescendAbove()) {
      currentContext = topContext = child;
    } else {
      LearnByte();
    }
  }
  void LearnByte() {
    LearnSymbol();
    if (maskGeneration == 0) NewMaskGeneration();
  }

  // --- updates where the symbol is found (shared with the encoder) ---
  void PromoteFound(PpmContext *x, PpmSymbolState *q);
  void AcceptMaskedSymbol(PpmContext *x, PpmSymbolState *q);
  void HalveFrequencies(PpmContext *x);
  void BinaryHit(PpmSymbolState *s, uint16_t *probability);
  void BinaryEscape(PpmSymbolState *s, uint16_t *probability);

  // --- learning (ppm_learning.cpp) ---
  void LearnSymbol();
  uint32_t BuildPendingContexts(bool skip, uint32_t p1);
  uint32_t AddChildContext(uint32_t parentContext, uint32_t parentState, const PpmSymbolState &first);
  void RestartAfterExhaustion() {
    ResetModel();
    maskGeneration = 0;
  }

  // --- heap access ---
  PpmContext *Ctx(uint32_t ref) const { return reinterpret_cast<PpmContext *>(allocator.heap + ref); }
  PpmSymbolState *State(uint32_t ref) const {
    return reinterpret_cast<PpmSymbolState *>(allocator.heap + ref);
  }
  uint32_t Ref(const void *p) const { return (uint32_t)(static_cast<const uint8_t *>(p) - allocator.heap); }
  // A context or state array may be used: above the text, inside the heap.
  bool IsValid(uint32_t ref) const { return ref > allocator.textEnd && ref <= allocator.heapLimit; }

  // --- state (fields in the order of the design) ---
  SeeContext see[kSeeRows][kSeeColumns];
  SeeContext fallbackSee;  // for 256-symbol contexts; shift 7, never adapts
  uint32_t currentContext;
  uint32_t topContext;
  uint32_t matchedState;  // 0 while escaping
  int32_t maskedCount;
  int32_t initialEscape;
  int32_t orderFall;
  int32_t orderLimit;  // 2 ... 64
  int32_t hitRun;
  int32_t hitRunStart;
  uint8_t symbolMask[256];
  uint8_t seeRowOfCount[256];
  uint8_t binaryColumnOfCount[256];
  uint8_t highSymbolFlag[256];
  uint8_t maskGeneration;
  uint8_t previousHit;
  uint8_t highSymbolContext;
  uint16_t binaryProbability[kBinaryRows][kBinaryColumns];
  RangeDecoder rangeDecoder;
  ModelAllocator allocator;
};

// Escape estimate for a binary context's second symbol, by probability >> 10.
extern const uint8_t kPpmEscapeOfProbability[16];

// The updates where a symbol is found, inline: the decoder's hot path and the
// encoder share them.

// Binary probabilities adapt in steps of 2^7 with a rounding of 2^5.
static const uint32_t kBinaryInterval = 128;
static inline uint32_t BinaryMean(uint32_t p) { return (p + 32) >> 7; }

static inline void SwapSymbolStates(PpmSymbolState *a, PpmSymbolState *b) {
  PpmSymbolState t = *a;
  *a = *b;
  *b = t;
}

inline uint16_t *PpmModel::SelectBinaryProbability(PpmContext *x) {
  PpmSymbolState &s = x->singleState;
  highSymbolContext = highSymbolFlag[State(matchedState)->symbol];
  uint8_t shorterCount = (uint8_t)(Ctx(x->shorterContext)->symbolCount - 1);
  uint32_t column = binaryColumnOfCount[shorterCount] + previousHit + highSymbolContext +
                    2 * highSymbolFlag[s.symbol] + (hitRun < 0 ? 0x20 : 0);
  // A binary state's frequency stays within 1 ... 128; the mask only keeps
  // the row inside the table should that ever not hold.
  return &binaryProbability[(s.frequency - 1) & (kBinaryRows - 1)][column];
}

inline void PpmModel::BinaryHit(PpmSymbolState *s, uint16_t *probability) {
  uint32_t p = *probability;
  matchedState = Ref(s);
  s->frequency = (uint8_t)(s->frequency + (s->frequency < 128));
  *probability = (uint16_t)(p + kBinaryInterval - BinaryMean(p));
  hitRun++;
  previousHit = 1;
}

inline void PpmModel::BinaryEscape(PpmSymbolState *s, uint16_t *probability) {
  uint32_t p = *probability;
  p -= BinaryMean(p);
  *probability = (uint16_t)p;
  initialEscape = kPpmEscapeOfProbability[p >> 10];
  maskedCount = 1;
  symbolMask[s->symbol] = maskGeneration;
  matchedState = 0;
  previousHit = 0;
}

inline void PpmModel::PromoteFound(PpmContext *x, PpmSymbolState *q) {
  matchedState = Ref(q);
  q->frequency = (uint8_t)(q->frequency + 4);
  x->freqSum = (uint16_t)(x->freqSum + 4);
  if (q[0].frequency > q[-1].frequency) {
    SwapSymbolStates(&q[0], &q[-1]);
    matchedState = Ref(q - 1);
    if (q[-1].frequency > kPpmMaxFrequency) HalveFrequencies(x);
  }
}

inline SeeContext *PpmModel::SelectSeeContext(PpmContext *x, int32_t diff, uint32_t *escape) {
  if (x->symbolCount == 256) {
    *escape = 1;
    return &fallbackSee;
  }
  int32_t n = x->symbolCount;
  int32_t shorterCount = Ctx(x->shorterContext)->symbolCount;
  uint32_t column = (diff < shorterCount - n ? 1 : 0) + (x->freqSum < 11 * n ? 2 : 0) +
                    (maskedCount > diff ? 4 : 0) + highSymbolContext;
  SeeContext *s = &see[seeRowOfCount[diff - 1]][column];
  *escape = s->TakeEstimate();
  return s;
}

inline void PpmModel::AcceptMaskedSymbol(PpmContext *x, PpmSymbolState *q) {
  matchedState = Ref(q);
  q->frequency = (uint8_t)(q->frequency + 4);
  x->freqSum = (uint16_t)(x->freqSum + 4);
  if (q->frequency > kPpmMaxFrequency) HalveFrequencies(x);
  maskGeneration++;
  hitRun = hitRunStart;
}

// Entry: a model is held (or the frame's context fails the validity test);
// the frame is the last byte's (or LoadFrame's).
// Exit: the byte, with the frame's range normalised; or -1.
// The top context is decoded here with the frame's range state in locals;
// escapes go on in DecodeEscaped, the learning in LearnSymbol (both rarer),
// with the range decoder's fields holding the state while they run.
ZOL_PPM_HOT int32_t PpmModel::DecodeByte(PpmFrame &frame) {
  // The heap and the text end stay put until the learning step.
  uint8_t *const heap = allocator.heap;
  const uint32_t textEnd = allocator.textEnd, heapLimit = allocator.heapLimit;
  uint32_t context = frame.context;
  if (!(context > textEnd && context <= heapLimit)) return -1;
  PpmContext *x = reinterpret_cast<PpmContext *>(heap + context);
  uint32_t low = frame.low, code = frame.code, range = frame.range;
  uint32_t descendAbove = frame.descendAbove;
  PpmSymbolState *matched;
  if (x->symbolCount == 1) {
#if defined(__GNUC__)
    // Most binary contexts hit: the child's miss overlaps the shorter
    // context's, which the probability cell waits for. The child's own
    // states (or, if it is binary, its child) follow as soon as its record
    // arrives: the load feeds only the prefetch, so nothing waits for it.
    // Any reference lies within the heap and its spare unit.
    __builtin_prefetch(heap + x->singleState.childContext);
    __builtin_prefetch(heap + Ctx(x->singleState.childContext)->states);
#endif
    uint16_t *probability = SelectBinaryProbability(x);
    uint32_t p = *probability;
    range >>= kBinaryScaleBits;  // range >= 2^15 before the shift: never 0
    // p < 2^14, so p * range stays below the range before the shift.
    uint32_t bound = p * range;
    if (code - low < bound) {
      BinaryHit(&x->singleState, probability);
      range = bound;
      matched = &x->singleState;
    } else {
      BinaryEscape(&x->singleState, probability);
      low += bound;
      range *= kBinaryScale - p;
      matched = nullptr;
    }
  } else {
    uint32_t states = x->states;
    if (!(states > textEnd && states <= heapLimit)) return -1;
    uint32_t total = x->freqSum;
    rangeDecoder.total = total;
    if (total == 0 || (range /= total) == 0) return -1;
    uint32_t offset = code - low;
    if (offset >= total * range) return -1;  // a count past the total
    // One search from the first state: the first state's own hit is no
    // separate branch (which of the two happens follows no pattern).
    PpmSymbolState *p = reinterpret_cast<PpmSymbolState *>(heap + states);
#if defined(__GNUC__)
    // The first state is the usual hit: its child's miss starts before the
    // search decides, and the child's states follow it as above.
    __builtin_prefetch(heap + p->childContext);
    __builtin_prefetch(heap + Ctx(p->childContext)->states);
#endif
    PpmSymbolState *const end = p + x->symbolCount;
    PpmSymbolState *q = p;
    uint32_t high = 0;
    bool hit = false;
    for (;;) {
      uint32_t f = q->frequency;
      high += f;
      if (offset < high * range) {
        low += (high - f) * range;
        range *= f;
        hit = true;
        break;
      }
      if (++q >= end) break;
    }
    uint32_t previous = matchedState;
    if (hit) {
      if (q != p && previous == 0) return -1;
      uint32_t first = q == p;
      uint32_t likely = first & (2 * high > total);
      previousHit = (uint8_t)likely;
      hitRun += (int32_t)likely;
      matched = q;
      q->frequency = (uint8_t)(q->frequency + 4);
      x->freqSum = (uint16_t)(total + 4);
      if (!first && q[0].frequency > q[-1].frequency) {
        SwapSymbolStates(&q[0], &q[-1]);
        matched = q - 1;
        if (q[-1].frequency > kPpmMaxFrequency) {
          matchedState = (uint32_t)((uint8_t *)matched - heap);
          HalveFrequencies(x);
          matched = reinterpret_cast<PpmSymbolState *>(heap + matchedState);
        }
      } else if (first & (q->frequency > kPpmMaxFrequency)) {
        matchedState = (uint32_t)((uint8_t *)matched - heap);
        HalveFrequencies(x);
        matched = reinterpret_cast<PpmSymbolState *>(heap + matchedState);
      }
      matchedState = (uint32_t)((uint8_t *)matched - heap);
    } else {
      if (previous == 0) return -1;
      previousHit = 0;
      // Escape: every symbol of this context is masked for the shorter ones.
      highSymbolContext = highSymbolFlag[heap[previous]];  // the state's symbol
      const uint8_t generation = maskGeneration;
      for (q = p; q != end; q++) symbolMask[q->symbol] = generation;
      maskedCount = (int32_t)(end - p);
      matchedState = 0;
      low += high * range;
      range *= total - high;
      matched = nullptr;
    }
  }
  const bool escaped = matched == nullptr;
  if (escaped) {
    rangeDecoder.low = low;
    rangeDecoder.code = code;
    rangeDecoder.range = range;
    topContext = currentContext;  // before the escapes move currentContext
    if (!DecodeEscaped(x)) return -1;
    low = rangeDecoder.low;
    code = rangeDecoder.code;
    range = rangeDecoder.range;
    matched = reinterpret_cast<PpmSymbolState *>(heap + matchedState);
    descendAbove = ~0u;  // an escape leaves the top order: the byte is learnt
  }
  int32_t symbol = matched->symbol;
  uint32_t child = matched->childContext;
#if defined(__GNUC__)
  // The next byte starts from the child context, usually far from this one.
  __builtin_prefetch(heap + child);
#endif
  if (child > descendAbove) {
    currentContext = child;
  } else {
    if (!escaped) topContext = currentContext;
    LearnByte();
    child = currentContext;
    descendAbove = DescendAbove();
  }
  frame.context = child;
  frame.descendAbove = descendAbove;
  // An empty interval ends the byte here, after the learning: the model is
  // restarted after damage anyway.
  if (!rangeDecoder.Normalize(low, code, range)) return -1;
  frame.low = low;
  frame.code = code;
  frame.range = range;
  return symbol;
}
