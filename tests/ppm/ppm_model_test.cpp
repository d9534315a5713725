// The PPM model against hand-computed values: block starts and their order
// codes, the start tables, the first byte of a fresh model, escape estimates,
// the rescale, and the learning step's rules for binary contexts, shorter
// contexts and a full text area.
#include "unpack/ppm/ppm_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds a fixed byte list to the model through its PpmByteSource callback, so a test knows exactly
// which bytes a call consumed by reading pos afterwards.
struct ByteFeed {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  static int32_t Next(void *owner) {
    ByteFeed *f = static_cast<ByteFeed *>(owner);
    // Past the end it yields 0 rather than failing, so a range decoder that reads further sees
    // zero bytes.
    return f->pos < f->bytes.size() ? f->bytes[f->pos++] : 0;
  }
  PpmByteSource Source() { return PpmByteSource{&ByteFeed::Next, this}; }
};

// Each case is a new-model block start, with the flag byte, the memory byte and four code bytes;
// 0xA1 and 0xAF give orders 2 and 16, and 0xB0 and 0xBF give 19 and 64.
TEST(PpmBlockStart, OrderCodesAndMemory) {
  struct {
    uint8_t flags;
    uint8_t memory;
    int32_t order;
  } cases[] = {
      {0xA1, 0, 2}, {0xAF, 0, 16}, {0xB0, 0, 19}, {0xBF, 0, 64}, {0xA5, 2, 6}, {0xA5, 255, 6},
  };
  for (auto &t : cases) {
    PpmModel m;
    ByteFeed feed{{t.flags, t.memory, 0, 0, 0, 0}};
    int32_t escape = 2;
    EXPECT_TRUE(m.StartBlock(feed.Source(), escape)) << std::hex << (int)t.flags;
    EXPECT_EQ(t.order, m.orderLimit);
    // A memory byte m reserves m + 1 megabytes, so 0 gives 1 MB and 255 gives 256 MB.
    EXPECT_EQ((uint32_t)(t.memory + 1) << 20, m.allocator.size);
    // Six bytes are read: the flags, the memory byte and the four bytes that seed the range
    // decoder's code.
    EXPECT_EQ(6u, feed.pos);
    // These flag values carry no escape byte, so the caller's escape stays at 2.
    EXPECT_EQ(2, escape);
  }
}

// 0xA5 builds a model first; the following 0xA0 asks for order 1, which is refused only after its
// memory byte and code bytes are read, since pos ends at 12.
TEST(PpmBlockStart, OrderOneReleasesTheModel) {
  PpmModel m;
  ByteFeed feed{{0xA5, 0, 0, 0, 0, 0, 0xA0, 0, 1, 2, 3, 4}};
  int32_t escape = 2;
  ASSERT_TRUE(m.StartBlock(feed.Source(), escape));
  EXPECT_FALSE(m.StartBlock(feed.Source(), escape));
  EXPECT_EQ(12u, feed.pos);
  EXPECT_EQ(nullptr, m.allocator.heap);
  // With the heap released, decoding reports damage as -1.
  EXPECT_EQ(-1, m.DecodeByte());  // no model: damaged data, not a crash
}

// 0x80 keeps the model, but none exists, so only the flag byte is taken.
TEST(PpmBlockStart, KeptModelWithoutOneFailsAtOnce) {
  PpmModel m;
  ByteFeed feed{{0x80, 1, 2, 3, 4}};
  int32_t escape = 2;
  EXPECT_FALSE(m.StartBlock(feed.Source(), escape));
  EXPECT_EQ(1u, feed.pos);
}

// 0xE3 reads a new escape byte (0x7E) between the memory byte and the code bytes; 0xC0 keeps the
// model and reads a new escape (0x33) and then four code bytes.
TEST(PpmBlockStart, NewEscapeByteAndKeptModel) {
  PpmModel m;
  ByteFeed feed{{0xE3, 0, 0x7E, 0, 0, 0, 0, 0xC0, 0x33, 9, 9, 9, 9}};
  int32_t escape = 2;
  ASSERT_TRUE(m.StartBlock(feed.Source(), escape));
  EXPECT_EQ(0x7E, escape);
  EXPECT_EQ(4, m.orderLimit);
  uint8_t *heap = m.allocator.heap;
  ASSERT_TRUE(m.StartBlock(feed.Source(), escape));  // 0xC0: kept model, new escape
  EXPECT_EQ(0x33, escape);
  // The kept model reuses the same heap, but the range decoder restarts with code 0x09090909 and a
  // full range.
  EXPECT_EQ(heap, m.allocator.heap);
  EXPECT_EQ(0x09090909u, m.rangeDecoder.code);
  EXPECT_EQ(0xFFFFFFFFu, m.rangeDecoder.range);
}

// Reserves 1 MB and builds an order-4 model; topContext right after BeginModel is the order-0
// context, so it is saved as order0.
struct FreshModel : ::testing::Test {
  PpmModel m;
  uint32_t order0 = 0;
  void SetUp() override {
    m.allocator.Reserve(1);
    m.BeginModel(4);
    order0 = m.topContext;
  }
  PpmContext *Order0() { return m.Ctx(order0); }
};

// A fresh order-0 context holds all 256 symbols at frequency 1, and its freqSum is one more than
// their sum.
TEST_F(FreshModel, StartTables) {
  EXPECT_EQ(8594, m.binaryProbability[0][0]);
  EXPECT_EQ(12385, m.binaryProbability[0][9]);
  EXPECT_EQ(16193, m.binaryProbability[127][63]);
  EXPECT_EQ(0, m.seeRowOfCount[0]);
  EXPECT_EQ(2, m.seeRowOfCount[2]);
  EXPECT_EQ(3, m.seeRowOfCount[3]);
  EXPECT_EQ(4, m.seeRowOfCount[4]);
  EXPECT_EQ(4, m.seeRowOfCount[5]);
  EXPECT_EQ(5, m.seeRowOfCount[6]);
  EXPECT_EQ(23, m.seeRowOfCount[233]);
  EXPECT_EQ(24, m.seeRowOfCount[234]);
  EXPECT_EQ(24, m.seeRowOfCount[255]);
  EXPECT_EQ(2, m.binaryColumnOfCount[1]);
  EXPECT_EQ(4, m.binaryColumnOfCount[10]);
  EXPECT_EQ(6, m.binaryColumnOfCount[11]);
  EXPECT_EQ(0, m.highSymbolFlag[0x3F]);
  EXPECT_EQ(8, m.highSymbolFlag[0x40]);
  EXPECT_EQ(80, m.see[0][0].sum);
  EXPECT_EQ(3, m.see[24][15].shift);
  EXPECT_EQ(-5, m.hitRunStart);  // order 4
  PpmContext *x = Order0();
  EXPECT_EQ(256, x->symbolCount);
  EXPECT_EQ(257, x->freqSum);
  EXPECT_EQ(0u, x->shorterContext);
  for (uint32_t i = 0; i < 256; i++) EXPECT_EQ(1, m.State(x->states)[i].frequency);
}

// TakeEstimate returns sum >> shift and subtracts it (80 >> 3 = 10, leaving 70); with 5 >> 3 = 0
// it returns 1 and the sum stays 5.
TEST_F(FreshModel, EscapeEstimates) {
  SeeContext a{80, 3, 4};
  EXPECT_EQ(10u, a.TakeEstimate());
  EXPECT_EQ(70, a.sum);
  SeeContext b{5, 3, 4};
  EXPECT_EQ(1u, b.TakeEstimate());
  EXPECT_EQ(5, b.sum);
  // Adapt at shift 3 with count 1 doubles the sum, raises the shift to 4 and sets the count to 24;
  // at shift 7 the sum is not doubled.
  SeeContext c{100, 3, 1};
  c.Adapt();
  EXPECT_EQ(200, c.sum);
  EXPECT_EQ(4, c.shift);
  EXPECT_EQ(24, c.count);
  SeeContext d{100, 7, 1};
  d.Adapt();
  EXPECT_EQ(100, d.sum);
}

// In the fresh order-0 context each symbol has a share of 1 out of 257, so the code is scaled by
// range / 257 to land on 'A'; decoding it raises freqSum by 4.
TEST_F(FreshModel, FirstByteIsCodedOver257) {
  // Code value 'A' * (range / 257) lands on symbol 'A' of the order-0 context.
  uint32_t code = 'A' * (0xFFFFFFFFu / 257);
  ByteFeed feed{{(uint8_t)(code >> 24), (uint8_t)(code >> 16), (uint8_t)(code >> 8), (uint8_t)code}};
  m.rangeDecoder.Start(feed.Source());
  EXPECT_EQ('A', m.DecodeByte());
  EXPECT_EQ(257u, m.rangeDecoder.total);
  EXPECT_EQ(261, Order0()->freqSum);
}

TEST_F(FreshModel, EscapeFromOrderZeroIsDamage) {
  // Count 256 is the escape share of the order-0 context; nothing is shorter.
  uint32_t code = 256 * (0xFFFFFFFFu / 257);
  ByteFeed feed{{(uint8_t)(code >> 24), (uint8_t)(code >> 16), (uint8_t)(code >> 8), (uint8_t)code}};
  m.rangeDecoder.Start(feed.Source());
  EXPECT_EQ(-1, m.DecodeByte());
}

// A code of all ones scales past the total of 257, which the decoder treats as damage.
TEST_F(FreshModel, CountPastTheTotalIsDamage) {
  ByteFeed feed{{0xFF, 0xFF, 0xFF, 0xFF}};
  m.rangeDecoder.Start(feed.Source());
  EXPECT_EQ(-1, m.DecodeByte());
}

// A multi-symbol context of the given frequencies, sorted as given.
static PpmContext *MakeContext(PpmModel &m, const std::vector<std::pair<uint8_t, uint8_t>> &states,
                               uint16_t freqSum) {
  uint32_t ref = m.allocator.TakeContextUnit();
  PpmContext *x = m.Ctx(ref);
  x->symbolCount = (uint16_t)states.size();
  x->freqSum = freqSum;
  x->states = m.allocator.TakeUnits((uint32_t)(states.size() + 1) / 2);
  x->shorterContext = m.topContext;
  for (size_t i = 0; i < states.size(); i++)
    m.State(x->states)[i] = PpmSymbolState{states[i].first, states[i].second, 0};
  return x;
}

// 'c' halves from 1 to 0 and is dropped at the top order, while the matched 'a' stays first.
TEST_F(FreshModel, RescaleAtTheTopOrderDropsRareSymbols) {
  PpmContext *x = MakeContext(m, {{'a', 120}, {'b', 10}, {'c', 1}}, 140);
  m.matchedState = x->states;
  m.orderFall = 0;
  m.HalveFrequencies(x);
  ASSERT_EQ(2, x->symbolCount);
  EXPECT_EQ(72, x->freqSum);  // 62 + 5 + escape 10 - 5
  EXPECT_EQ(62, m.State(x->states)[0].frequency);
  EXPECT_EQ(5, m.State(x->states)[1].frequency);
  EXPECT_EQ(x->states, m.matchedState);
}

// With orderFall 1, 'c' keeps a frequency of 1 instead of being dropped, and the matched 'a' is
// moved ahead of 'b'.
TEST_F(FreshModel, RescaleBelowTheTopOrderKeepsEverySymbol) {
  PpmContext *x = MakeContext(m, {{'b', 10}, {'a', 120}, {'c', 1}}, 140);
  m.matchedState = x->states + sizeof(PpmSymbolState);  // 'a' moves to the front
  m.orderFall = 1;
  m.HalveFrequencies(x);
  ASSERT_EQ(3, x->symbolCount);
  PpmSymbolState *s = m.State(x->states);
  EXPECT_EQ('a', s[0].symbol);
  EXPECT_EQ(62, s[0].frequency);
  EXPECT_EQ('b', s[1].symbol);
  EXPECT_EQ(5, s[1].frequency);
  EXPECT_EQ(1, s[2].frequency);
  EXPECT_EQ(73, x->freqSum);  // 68 + escape 9 - 4
}

// With one symbol left, its state moves into singleState, and the one-unit states block goes to
// free list 0.
TEST_F(FreshModel, RescaleToOneSymbolMakesABinaryContext) {
  PpmContext *x = MakeContext(m, {{'a', 121}, {'b', 1}}, 130);
  uint32_t states = x->states;
  m.matchedState = x->states;
  m.orderFall = 0;
  m.HalveFrequencies(x);
  ASSERT_EQ(1, x->symbolCount);
  EXPECT_EQ('a', x->singleState.symbol);
  EXPECT_EQ(8, x->singleState.frequency);  // 62 -> 31 -> 16 -> 8 while the escape 9 halves
  EXPECT_EQ(m.Ref(&x->singleState), m.matchedState);
  EXPECT_EQ(states, m.allocator.freeHeads[0]);
}

// 'b' rises by 4 to 9, which passes 'a' at 6, so the two swap, and freqSum grows by the same 4.
TEST_F(FreshModel, FoundStateMovesUpPastASmallerPredecessor) {
  PpmContext *x = MakeContext(m, {{'a', 6}, {'b', 5}, {'c', 3}}, 20);
  PpmSymbolState *s = m.State(x->states);
  m.PromoteFound(x, &s[1]);
  EXPECT_EQ('b', s[0].symbol);
  EXPECT_EQ(9, s[0].frequency);
  EXPECT_EQ(24, x->freqSum);
  EXPECT_EQ(m.Ref(&s[0]), m.matchedState);
}

// A binary context above the order-0 context, with 'y' matched in order 0.
struct LearningFixture : FreshModel {
  uint32_t binary = 0;
  void SetUp() override {
    FreshModel::SetUp();
    binary = m.allocator.TakeContextUnit();
    PpmContext *b = m.Ctx(binary);
    b->symbolCount = 1;
    b->singleState = PpmSymbolState{'x', 5, 0};
    b->shorterContext = m.currentContext;
    m.topContext = binary;
    m.matchedState = Order0()->states + 'y' * sizeof(PpmSymbolState);
    m.orderFall = 1;
    m.initialEscape = 5;
  }
};

// Learning appends 'y' to the text area at heap[0], and the new state's child is the text position
// after it.
TEST_F(LearningFixture, BinaryContextGainsASecondSymbol) {
  m.LearnSymbol();
  PpmContext *b = m.Ctx(binary);
  ASSERT_EQ(2, b->symbolCount);
  PpmSymbolState *s = m.State(b->states);
  EXPECT_EQ('x', s[0].symbol);
  EXPECT_EQ(10, s[0].frequency);  // doubled
  EXPECT_EQ('y', s[1].symbol);
  // s0 = 257 - 256 - 1 + 1 = 1; freqSum 10 + 5 + 1 = 16; cf = 44, sf = 17.
  EXPECT_EQ(2, s[1].frequency);
  EXPECT_EQ(19, b->freqSum);
  EXPECT_EQ(1u, s[1].childContext);  // the text position after 'y'
  EXPECT_EQ(1u, m.allocator.textEnd);
  EXPECT_EQ('y', m.allocator.heap[0]);
  EXPECT_EQ(1u, m.State(m.matchedState)->childContext);
  EXPECT_EQ(order0, m.currentContext);
  EXPECT_EQ(order0, m.topContext);
}

// A single state at 30 comes out at 120, not the 60 that doubling gives in the case above.
TEST_F(LearningFixture, HighFrequencyBecomes120) {
  m.Ctx(binary)->singleState.frequency = 30;
  m.LearnSymbol();
  EXPECT_EQ(120, m.State(m.Ctx(binary)->states)[0].frequency);
}

// When the text area is full, the model restarts: a fresh 256-symbol order-0 context, an empty
// text area, and the 1 MB text limit again.
TEST_F(LearningFixture, FullTextAreaRestarts) {
  m.allocator.textLimit = 1;  // the next byte fills it
  m.LearnSymbol();
  EXPECT_EQ(0, m.maskGeneration);
  EXPECT_EQ(0u, m.allocator.textEnd);
  EXPECT_EQ(m.topContext, m.currentContext);
  EXPECT_EQ(256, m.Ctx(m.topContext)->symbolCount);
  EXPECT_EQ(131128u, m.allocator.textLimit);
}

// 'y' matched in a binary context whose shorter context is order 0.
struct ShorterContextFixture : FreshModel {
  // Builds a binary context above order0 that holds the symbol at frequency 1, and sets that
  // symbol's and its predecessor's frequencies in order0.
  void Prepare(uint8_t symbol, uint8_t frequencyThere, uint8_t predecessorFrequency) {
    uint32_t b = m.allocator.TakeContextUnit();
    PpmContext *x = m.Ctx(b);
    x->symbolCount = 1;
    x->singleState = PpmSymbolState{symbol, 1, 0};
    x->shorterContext = order0;
    PpmSymbolState *s = m.State(Order0()->states);
    s[symbol].frequency = frequencyThere;
    if (symbol > 0) s[symbol - 1].frequency = predecessorFrequency;
    m.currentContext = m.topContext = b;
    m.matchedState = m.Ref(&x->singleState);
    m.orderFall = 1;
  }
};

// Symbol 0 has no predecessor, so it is raised by 2 in place (1 to 3), and freqSum grows from 257
// to 259.
TEST_F(ShorterContextFixture, FirstStateIsNeverSwapped) {
  Prepare(0, 1, 0);
  m.LearnSymbol();
  EXPECT_EQ(0, m.State(Order0()->states)[0].symbol);
  EXPECT_EQ(3, m.State(Order0()->states)[0].frequency);
  EXPECT_EQ(259, Order0()->freqSum);
}

// The predecessor at equal frequency 4 is overtaken: 'y' rises to 6 and swaps one place forward.
TEST_F(ShorterContextFixture, EqualPredecessorSwapsAndRaises) {
  Prepare('y', 4, 4);
  m.LearnSymbol();
  PpmSymbolState *s = m.State(Order0()->states);
  EXPECT_EQ('y', s['y' - 1].symbol);
  EXPECT_EQ(6, s['y' - 1].frequency);
  EXPECT_EQ('y' - 1, s['y'].symbol);
}

// At 115, 'y' is left as it is, and freqSum stays 257.
TEST_F(ShorterContextFixture, FrequentStateIsNotRaised) {
  Prepare('y', 115, 120);
  m.LearnSymbol();
  EXPECT_EQ(115, m.State(Order0()->states)['y'].frequency);
  EXPECT_EQ(257, Order0()->freqSum);
}

}  // namespace
