// PPM block start, model start and restart, and the decoding of one byte:
// a binary context codes its one symbol against an adaptive probability on a
// 2^14 scale; a multi-symbol context codes by frequencies; an escape masks the
// symbols seen and goes on in the next shorter context, whose escape share
// comes from secondary estimation. The updates made where the symbol is found
// are inline in ppm_model.h; what the model learns afterwards is in
// ppm_learning.cpp.
//
// Hot path: DecodeByte (inline in ppm_model.h, so that the decompressor's
// loop holds it) decodes the top context; the escapes to shorter contexts are
// here. Every damaged-data check (invalid reference, count past the total, a
// range divided down to zero) is one compare on that path and ends the byte
// with -1.
#include "unpack/ppm/ppm_model.h"

static const uint16_t kBinaryStartValues[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                               0x64A1, 0x5ABC, 0x6632, 0x6051};
const uint8_t kPpmEscapeOfProbability[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

PpmModel::PpmModel()
    : currentContext(0), topContext(0), matchedState(0), maskedCount(0), initialEscape(0),
      orderFall(0), orderLimit(0), hitRun(0), hitRunStart(0), maskGeneration(0), previousHit(0),
      highSymbolContext(0) {
  memset(see, 0, sizeof(see));
  fallbackSee = SeeContext{0, 7, 0};
  memset(symbolMask, 0, sizeof(symbolMask));
  memset(seeRowOfCount, 0, sizeof(seeRowOfCount));
  memset(binaryColumnOfCount, 0, sizeof(binaryColumnOfCount));
  memset(highSymbolFlag, 0, sizeof(highSymbolFlag));
  memset(binaryProbability, 0, sizeof(binaryProbability));
  memset(&rangeDecoder, 0, sizeof(rangeDecoder));
}

// Flags byte of a block start: bit 7 PPM, bit 6 escape byte follows, bit 5 new
// model (memory byte follows), bits 0-4 order code.
bool PpmModel::StartBlock(const PpmByteSource &source, int32_t &escapeChar) {
  uint32_t flags = (uint32_t)source.nextByte(source.owner) & 0xFF;
  bool newModel = (flags & 0x20) != 0;
  if (!newModel && allocator.heap == nullptr) return false;
  uint32_t megabytes = 0;
  if (newModel) megabytes = ((uint32_t)source.nextByte(source.owner) & 0xFF) + 1;
  if (flags & 0x40) escapeChar = source.nextByte(source.owner) & 0xFF;
  rangeDecoder.Start(source);
  if (newModel) {
    int32_t order = (int32_t)(flags & 0x1F) + 1;
    if (order > 16) order = 3 * order - 32;  // codes 16 ... 31: orders 19 ... 64
    if (order == 1) {
      allocator.Release();
      currentContext = topContext = matchedState = 0;
      return false;
    }
    allocator.Reserve(megabytes);
    BeginModel(order);
  }
  return currentContext != 0;
}

void PpmModel::ResetToMinimal() {
  allocator.Release();
  allocator.Reserve(1);
  BeginModel(2);
}

void PpmModel::BeginModel(int32_t order) {
  maskGeneration = 1;
  orderLimit = order;
  ResetModel();
  // SEE row by unmasked symbols - 1: 0, 1, 2, then v >= 3 repeated v - 2 times.
  seeRowOfCount[0] = 0;
  seeRowOfCount[1] = 1;
  seeRowOfCount[2] = 2;
  for (uint32_t i = 3, v = 3, left = 1; i < 256; i++) {
    seeRowOfCount[i] = (uint8_t)v;
    if (--left == 0) left = ++v - 2;
  }
  binaryColumnOfCount[0] = 0;
  binaryColumnOfCount[1] = 2;
  for (uint32_t i = 2; i < 256; i++) binaryColumnOfCount[i] = i <= 10 ? 4 : 6;
  for (uint32_t i = 0; i < 256; i++) highSymbolFlag[i] = i < 0x40 ? 0 : 8;
  fallbackSee.shift = 7;
}

void PpmModel::ResetModel() {
  memset(symbolMask, 0, sizeof(symbolMask));
  allocator.Reset();
  hitRunStart = -(orderLimit < 12 ? orderLimit : 12) - 1;

  uint32_t order0 = allocator.TakeContextUnit();
  currentContext = topContext = order0;
  PpmContext *x = Ctx(order0);
  x->shorterContext = 0;
  orderFall = orderLimit;
  x->symbolCount = 256;
  x->freqSum = 257;
  x->states = allocator.TakeUnits(128);
  PpmSymbolState *s = State(x->states);
  for (uint32_t i = 0; i < 256; i++) s[i] = PpmSymbolState{(uint8_t)i, 1, 0};
  matchedState = x->states;

  hitRun = hitRunStart;
  previousHit = 0;
  for (uint32_t i = 0; i < kBinaryRows; i++)
    for (uint32_t k = 0; k < 8; k++)
      for (uint32_t m = 0; m < kBinaryColumns; m += 8)
        binaryProbability[i][k + m] = (uint16_t)(kBinaryScale - kBinaryStartValues[k] / (i + 2));
  for (uint32_t i = 0; i < kSeeRows; i++)
    for (uint32_t k = 0; k < kSeeColumns; k++) see[i][k] = SeeContext{(uint16_t)((5 * i + 10) * 8), 3, 4};
}

// All ones when a symbol with this mask entry is not masked, else 0. Mask
// entries never exceed the generation (they are written with it, and cleared
// whenever it starts again), so "not masked" is "below": a compare and a
// subtract with borrow. The compiler must not turn the selection made with
// the bits into a branch: which symbols are masked follows no pattern.
// Generations also spare setting masks back after each byte: a table of
// 0 / 0xFF00 ANDed with a state's symbol-and-frequency word sums with fewer
// instructions, but setting its masked entries back after every escape (a
// loop of unpredictable length, or eight fixed stores) costs as much again.
static inline uint32_t UnmaskedBits(uint8_t mask, uint8_t generation) {
  return PpmNoBranch(0u - (uint32_t)(mask < generation));
}

// Entry: x is the shorter context reached by escaping, its symbol count not
// equal to maskedCount. One pass sums the unmasked frequencies; a found
// symbol is then located by a second, shorter pass that stops at it.
ZOL_PPM_HOT bool PpmModel::DecodeAfterEscape(PpmContext *x, uint32_t &low, uint32_t code, uint32_t &range) {
  int32_t n = x->symbolCount;
  int32_t diff = n - maskedCount;
  if (diff <= 0 || n == 1 || !IsValid(x->states)) return false;
  uint32_t escape;
  SeeContext *seeContext = SelectSeeContext(x, diff, &escape);

  PpmSymbolState *p = State(x->states);
  PpmSymbolState *const end = p + n;
#if defined(__GNUC__)
  __builtin_prefetch(allocator.heap + x->shorterContext);
#endif
  // Without branches: whether a state is masked follows no pattern.
  // Two states a round (n >= 2 here), the odd one first; an even count
  // takes the first state as masked there (no branch on the count's parity).
  const uint8_t generation = maskGeneration;
  const uint32_t odd = (uint32_t)n & 1;
  // No count of the unmasked states is kept: every pass below ends by the
  // context's own bounds or sums, whatever the masks hold.
  uint32_t high = p->frequency & UnmaskedBits(symbolMask[p->symbol], generation) & (0u - odd);
  for (PpmSymbolState *q = p + odd; q != end; q += 2) {
    high += (q[0].frequency & UnmaskedBits(symbolMask[q[0].symbol], generation)) +
            (q[1].frequency & UnmaskedBits(symbolMask[q[1].symbol], generation));
  }

  uint32_t total = escape + high;
  if ((range /= total) == 0) return false;
  uint32_t offset = code - low;
  if (offset >= total * range) return false;  // a count past the total
  if (offset < high * range) {
    // The running sum passes offset at an unmasked state, at the latest at
    // the last one (its sum is high): the pass stays inside the context.
    // Two states a round, by the count itself (no product to overflow). An
    // odd count's last round reads the unused second half of the block's last
    // unit, which is never chosen: the sum has passed the count before it.
    const uint32_t count = offset / range;  // below high
    PpmSymbolState *q = p;
    uint32_t sum = 0, f0, f1;
    for (;; q += 2) {
      f0 = q[0].frequency & UnmaskedBits(symbolMask[q[0].symbol], generation);
      f1 = q[1].frequency & UnmaskedBits(symbolMask[q[1].symbol], generation);
      if (sum + f0 + f1 > count) break;
      sum += f0 + f1;
    }
    sum += f0;
    uint32_t second = 0u - (uint32_t)(sum <= count);
    q += second & 1;
    sum += f1 & second;
    low += (sum - q->frequency) * range;
    range *= q->frequency;
    seeContext->Adapt();
    AcceptMaskedSymbol(x, q);
  } else {
    low += high * range;
    range *= total - high;
    // A loop of its own: marking every state in a second mask array during
    // the sum (taken as the masks on an escape) spares it, but stores more.
    for (PpmSymbolState *q = p; q != end; q++) symbolMask[q->symbol] = generation;
    seeContext->sum = (uint16_t)(seeContext->sum + total);
    maskedCount = n;
  }
  return true;
}

bool PpmModel::DecodeEscaped(PpmContext *x) {
  uint32_t low = rangeDecoder.low, code = rangeDecoder.code, range = rangeDecoder.range;
  bool ok = true;
  while (matchedState == 0) {
    if (!rangeDecoder.Normalize(low, code, range)) {  // an empty interval
      ok = false;
      break;
    }
    do {
      orderFall++;
      currentContext = x->shorterContext;
      if (!IsValid(currentContext)) return false;
      x = Ctx(currentContext);
    } while (x->symbolCount == maskedCount);
    if (!DecodeAfterEscape(x, low, code, range)) return false;
  }
  rangeDecoder.low = low;
  rangeDecoder.code = code;
  rangeDecoder.range = range;
  return ok;
}

// Halves every frequency of x (keeping them at least 1 below the top order),
// keeps the states sorted by falling frequency, drops states that fell to 0,
// and turns a context left with one symbol back into a binary context.
void PpmModel::HalveFrequencies(PpmContext *x) {
  uint32_t n = x->symbolCount;
  PpmSymbolState *stats = State(x->states);
  for (PpmSymbolState *p = State(matchedState); p != stats; p--) SwapSymbolStates(&p[0], &p[-1]);
  stats[0].frequency = (uint8_t)(stats[0].frequency + 4);
  x->freqSum = (uint16_t)(x->freqSum + 4);
  int32_t escape = (int32_t)x->freqSum - stats[0].frequency;
  int32_t adder = orderFall != 0 ? 1 : 0;
  stats[0].frequency = (uint8_t)((stats[0].frequency + adder) >> 1);
  uint32_t sum = stats[0].frequency;
  for (uint32_t i = 1; i < n; i++) {
    escape -= stats[i].frequency;
    stats[i].frequency = (uint8_t)((stats[i].frequency + adder) >> 1);
    sum += stats[i].frequency;
    if (stats[i].frequency > stats[i - 1].frequency) {
      PpmSymbolState moving = stats[i];
      uint32_t j = i;
      do {
        stats[j] = stats[j - 1];
        j--;
      } while (j > 0 && moving.frequency > stats[j - 1].frequency);
      stats[j] = moving;
    }
  }
  x->freqSum = (uint16_t)sum;

  if (stats[n - 1].frequency == 0) {
    uint32_t zeros = 0;
    do {
      zeros++;
    } while (zeros < n - 1 && stats[n - 1 - zeros].frequency == 0);
    escape += (int32_t)zeros;
    x->symbolCount = (uint16_t)(n - zeros);
    if (x->symbolCount == 1) {
      PpmSymbolState t = stats[0];
      do {
        t.frequency = (uint8_t)(t.frequency - (t.frequency >> 1));
        escape >>= 1;
      } while (escape > 1);
      allocator.FreeUnits(x->states, (n + 1) >> 1);
      x->singleState = t;
      matchedState = Ref(&x->singleState);
      return;
    }
  }
  x->freqSum = (uint16_t)(x->freqSum + escape - (escape >> 1));
  uint32_t oldUnits = (n + 1) >> 1, newUnits = ((uint32_t)x->symbolCount + 1) >> 1;
  if (oldUnits != newUnits) x->states = allocator.ShrinkBlock(x->states, oldUnits, newUnits);
  matchedState = x->states;
}
