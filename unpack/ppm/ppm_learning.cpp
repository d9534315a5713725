// What the PPM model learns after each byte: the byte gains weight in the
// next shorter context, is appended to the text, the child contexts that its
// position needs are built, and it becomes a new symbol of every longer
// context that did not know it. Running out of memory (or of text area)
// restarts the model at the same byte as the encoder, so nothing is reported.
//
// Child contexts are built lazily: a state's childContext first points into
// the text (the position after the byte), and the context is built from that
// text the first time the state is reached again at the top order.
#include "unpack/ppm/ppm_model.h"

// The state of symbol in multi-symbol context x, or null when it has none
// (a broken invariant: the shorter context knows every symbol of a longer one).
// Two states a round: one branch for both while neither matches.
static PpmSymbolState *FindSymbol(PpmSymbolState *stats, uint32_t count, uint8_t symbol) {
  uint32_t i = 0;
  for (; i + 1 < count; i += 2) {
    if ((stats[i].symbol == symbol) | (stats[i + 1].symbol == symbol))
      return stats[i].symbol == symbol ? &stats[i] : &stats[i + 1];
  }
  if (i < count && stats[i].symbol == symbol) return &stats[i];
  return nullptr;
}

// Swaps q with before (q's predecessor, or q itself) when q's frequency is
// not below before's; returns where q's state is now. Selections, no branch.
static inline PpmSymbolState *MoveForwardIfNotBelow(PpmSymbolState *q, PpmSymbolState *before) {
  uint32_t mask = 0u - (uint32_t)(q->frequency >= before->frequency);
  uint16_t headBefore = PpmLoad16(&before->symbol), headHere = PpmLoad16(&q->symbol);
  uint32_t childBefore = PpmLoad32(reinterpret_cast<const uint8_t *>(&before->childContext));
  uint32_t childHere = PpmLoad32(reinterpret_cast<const uint8_t *>(&q->childContext));
  PpmStore16(&before->symbol, (uint16_t)((headBefore & ~mask) | (headHere & mask)));
  PpmStore32(reinterpret_cast<uint8_t *>(&before->childContext), (childBefore & ~mask) | (childHere & mask));
  PpmStore16(&q->symbol, (uint16_t)((headHere & ~mask) | (headBefore & mask)));
  PpmStore32(reinterpret_cast<uint8_t *>(&q->childContext), (childHere & ~mask) | (childBefore & mask));
  return q - (mask & (uint32_t)(q - before));
}

uint32_t PpmModel::AddChildContext(uint32_t parentContext, uint32_t parentState,
                                   const PpmSymbolState &first) {
  uint32_t child = allocator.TakeContextUnit();
  if (child == 0) return 0;
  PpmContext *c = Ctx(child);
  c->symbolCount = 1;
  c->singleState = first;
  c->shorterContext = parentContext;
  State(parentState)->childContext = child;
  return child;
}

// Builds the chain of contexts that the current position still lacks, from
// the shortest missing one up; returns the longest, or 0 (restart).
// skip: the matched state itself needs no child (it is at the top order);
// p1: the matched symbol's state in the shorter context, when known.
uint32_t PpmModel::BuildPendingContexts(bool skip, uint32_t p1) {
  uint32_t c = currentContext;
  uint32_t up = State(matchedState)->childContext;
  uint32_t pending[kPpmMaxOrder];
  uint32_t count = 0;
  uint8_t symbol = State(matchedState)->symbol;
  uint32_t s;

  if (!skip) {
    pending[count++] = matchedState;
    if (Ctx(c)->shorterContext == 0) goto place;
  }
  if (p1 != 0) {
    c = Ctx(c)->shorterContext;
    s = p1;
    goto check;
  }
  for (;;) {
    c = Ctx(c)->shorterContext;
    if (c == 0) return 0;
    {
      PpmContext *x = Ctx(c);
      if (x->symbolCount == 1) {
        s = Ref(&x->singleState);
      } else {
        PpmSymbolState *found = FindSymbol(State(x->states), x->symbolCount, symbol);
        if (found == nullptr) return 0;
        s = Ref(found);
      }
    }
  check:
    if (State(s)->childContext != up) {
      c = State(s)->childContext;
      break;
    }
    if (count == kPpmMaxOrder) return 0;
    pending[count++] = s;
    if (Ctx(c)->shorterContext == 0) break;
  }
  if (count == 0) return c;

place : {
  // The context the new chain hangs from must be a built one.
  if (c <= allocator.textEnd) return 0;
  PpmSymbolState first;
  first.symbol = allocator.heap[up];
  first.childContext = up + 1;
  PpmContext *x = Ctx(c);
  if (x->symbolCount != 1) {
    PpmSymbolState *t = FindSymbol(State(x->states), x->symbolCount, first.symbol);
    if (t == nullptr) return 0;
    uint32_t cf = (uint32_t)t->frequency - 1;
    uint32_t s0 = (uint32_t)x->freqSum - x->symbolCount - cf;
    uint32_t frequency;
    if (2 * cf <= s0) {
      frequency = 1 + (5 * cf > s0 ? 1 : 0);
    } else {
      // s0 >= 1 while freqSum exceeds the frequencies; checked all the same.
      if (s0 == 0) return 0;
      frequency = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
    }
    first.frequency = (uint8_t)frequency;
  } else {
    first.frequency = x->singleState.frequency;
  }
  while (count > 0) {
    c = AddChildContext(c, pending[--count], first);
    if (c == 0) return 0;
  }
  return c;
}
}

void PpmModel::LearnSymbol() {
  PpmSymbolState f = *State(matchedState);
  PpmContext *current = Ctx(currentContext);
  // The child is either the text byte a missing context is built from or the
  // next byte's context: needed soon in both cases, after step 1's misses.
#if defined(__GNUC__)
  __builtin_prefetch(allocator.heap + f.childContext);
#endif

  // 1. The shorter context sees the symbol once more.
  uint32_t p = 0;
  if (f.frequency < 31 && current->shorterContext != 0) {
    PpmContext *c = Ctx(current->shorterContext);
    if (c->symbolCount != 1) {
      PpmSymbolState *stats = State(c->states);
      PpmSymbolState *q = FindSymbol(stats, c->symbolCount, f.symbol);
      if (q == nullptr) return RestartAfterExhaustion();
      // The state moves one place forward when it is at least as frequent as
      // the one before it; by selection, as whether it does follows no
      // pattern (the first state stands in for its own predecessor).
      q = MoveForwardIfNotBelow(q, q - (q != stats));
      if (q->frequency < 115) {
        q->frequency = (uint8_t)(q->frequency + 2);
        c->freqSum = (uint16_t)(c->freqSum + 2);
      }
      p = Ref(q);
    } else {
      PpmSymbolState *q = &c->singleState;
      if (q->frequency < 32) q->frequency++;
      p = Ref(q);
    }
#if defined(__GNUC__)
    // Building missing contexts hangs them from this state's child.
    __builtin_prefetch(allocator.heap + State(p)->childContext);
#endif
  }

  // 2. At the top order only the child chain is built.
  if (orderFall == 0) {
    uint32_t child = BuildPendingContexts(true, p);
    State(matchedState)->childContext = child;
    currentContext = topContext = child;
    if (child == 0) RestartAfterExhaustion();
    return;
  }

  // 3. The byte joins the text.
  allocator.heap[allocator.textEnd] = f.symbol;
  allocator.textEnd++;
  uint32_t successor = allocator.textEnd;
  if (allocator.textEnd >= allocator.textLimit) return RestartAfterExhaustion();

  // 4. The context that follows the byte.
  if (f.childContext != 0) {
    if (f.childContext <= allocator.textEnd) {
      f.childContext = BuildPendingContexts(false, p);
      if (f.childContext == 0) return RestartAfterExhaustion();
    }
    if (--orderFall == 0) {
      successor = f.childContext;
      if (topContext != currentContext) allocator.textEnd--;
    }
  } else {
    State(matchedState)->childContext = successor;
    f.childContext = currentContext;
  }

  // 5. and 6. Every longer context learns the new symbol.
  uint32_t ns = current->symbolCount;
  uint32_t s0 = (uint32_t)current->freqSum - ns - f.frequency + 1;
  for (uint32_t cref = topContext; cref != currentContext; cref = Ctx(cref)->shorterContext) {
    PpmContext *c = Ctx(cref);
    uint32_t m = c->symbolCount;
    if (m != 1) {
      // An even count fills the block; a new one is needed only where the
      // size class changes. One branch for both tests.
      uint32_t n = m >> 1;
      if (((m & 1) == 0) & allocator.GrowingLeavesClass(n)) {
        uint32_t grown = allocator.MoveToLargerBlock(c->states, n);
        if (grown == 0) return RestartAfterExhaustion();
        c->states = grown;
      }
      c->freqSum = (uint16_t)(c->freqSum + (uint32_t)(2 * m < ns) +
                              2 * ((uint32_t)(4 * m <= ns) & (uint32_t)(c->freqSum <= 8 * m)));
    } else {
      uint32_t q = allocator.TakeUnits(1);
      if (q == 0) return RestartAfterExhaustion();
      PpmSymbolState only = c->singleState;
      *State(q) = only;
      c->states = q;
      PpmSymbolState *qs = State(q);
      qs->frequency = qs->frequency < kPpmMaxFrequency / 4 - 1 ? (uint8_t)(2 * qs->frequency)
                                                               : (uint8_t)(kPpmMaxFrequency - 4);
      c->freqSum = (uint16_t)(qs->frequency + initialEscape + (ns > 3 ? 1 : 0));
    }
    uint32_t cf = 2 * (uint32_t)f.frequency * ((uint32_t)c->freqSum + 6);
    uint32_t sf = s0 + c->freqSum;
    // Both estimates, then a selection: which one applies follows no pattern.
    uint32_t rare = 1 + (uint32_t)(cf > sf) + (uint32_t)(cf >= 4 * sf);
    uint32_t common = 4 + (uint32_t)(cf >= 9 * sf) + (uint32_t)(cf >= 12 * sf) + (uint32_t)(cf >= 15 * sf);
    uint32_t isRare = 0u - (uint32_t)(cf < 6 * sf);
    uint32_t frequency = (rare & isRare) | (common & ~isRare);
    c->freqSum = (uint16_t)(c->freqSum + ((3 & isRare) | (common & ~isRare)));
    State(c->states)[m] = PpmSymbolState{f.symbol, (uint8_t)frequency, successor};
    c->symbolCount = (uint16_t)(m + 1);
  }
  topContext = currentContext = f.childContext;
}
