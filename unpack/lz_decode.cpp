// The hot loop of LZ blocks: literals and matches decoded straight into the
// window, with the read position, window position and room kept in locals.
//
// Speed comes from a 64-bit bit accumulator refilled without branches, whose
// table lookups use the bits from before each refill; quick tables whose
// 32-bit entry gives symbol, code length and the symbol's decode value
// (length or distance base and extra-bit count) in one load; literals
// several at a time: 8-bit literals (already-compressed data) as bytes of
// the accumulator, pairs from the pair-length table, runs of the table's
// most common literal length from guessed positions; match state in locals;
// and a match copy that moves 16 or 8 bytes at a time when the distance
// allows it and neither span wraps, short matches without a branch on their
// length; wrapping copies go out of line in non-wrapping pieces. Input
// margin and window room are tested once per iteration against values
// computed on entry. Every literal path keeps the iterations of the plain
// loop (up to three literals, or two and another symbol, then the tests),
// so that a stream cut short stops at the same symbol on every path.
#include <string.h>

#include "unpack/decompressor.h"

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define ZOL_INLINE inline __attribute__((always_inline))
#define ZOL_NOINLINE __attribute__((noinline))
#else
#define ZOL_INLINE inline
#define ZOL_NOINLINE
#endif

ZOL_INLINE void Copy8(uint8_t *dst, const uint8_t *src) {
  uint64_t v;
  memcpy(&v, src, 8);
  memcpy(dst, &v, 8);
}

ZOL_INLINE void Copy4(uint8_t *dst, const uint8_t *src) {
  uint32_t v;
  memcpy(&v, src, 4);
  memcpy(dst, &v, 4);
}

ZOL_INLINE void Copy16(uint8_t *dst, const uint8_t *src) {
  uint8_t v[16];
  memcpy(v, src, 16);
  memcpy(dst, v, 16);
}

// Copies length >= 8 bytes in 8-byte chunks from distance >= 8 back; the last
// chunk ends exactly at length.
ZOL_INLINE void CopyChunks8(uint8_t *dst, const uint8_t *src, uint32_t length) {
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) Copy8(dst + i, src + i);
  if (i < length) Copy8(dst + length - 8, src + length - 8);
}

// Copies length bytes from distance back, neither span crossing the window
// end; the result equals a byte-by-byte copy in increasing order. Every chunk
// reads bytes at least a chunk's width below what it writes, all final
// already; the last chunk ends exactly at length and rewrites some bytes with
// the values they already hold. Nothing is written past length: the bytes
// there are history that later matches may copy.
//
// Distances below 8 repeat a pattern of distance bytes. The first bytes up
// to a multiple of the distance that is at least 8 go one at a time; from
// there on every byte equals the one that multiple back, so 8-byte chunks
// from that distance give the same bytes.
ZOL_INLINE void CopyLinear(uint8_t *dst, uint32_t length, uint32_t distance) {
  const uint8_t *src = dst - distance;
  if (distance >= 16 && length >= 16) {
    uint32_t i = 0;
    for (; i + 16 <= length; i += 16) Copy16(dst + i, src + i);
    if (i < length) Copy16(dst + length - 16, src + length - 16);
  } else if (distance >= 8 && length >= 8) {
    if (length <= 16) {
      Copy8(dst, src);
      Copy8(dst + length - 8, src + length - 8);
    } else {
      CopyChunks8(dst, src, length);
    }
  } else if (distance >= 4 && length >= 4 && length <= 8) {
    Copy4(dst, src);
    Copy4(dst + length - 4, src + length - 4);
  } else if (distance == 1 && length >= 8) {
    uint64_t v = src[0] * 0x0101010101010101ull;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) memcpy(dst + i, &v, 8);
    if (i < length) memcpy(dst + length - 8, &v, 8);
  } else if (distance >= 2 && length >= 24) {
    // Distances 2 ... 7: the period, then at least 10 bytes in chunks.
    // (Distance 0, a recent distance never set, copies each byte onto itself.)
    uint32_t period = distance * ((8 + distance - 1) / distance);
    for (uint32_t i = 0; i < period; i++) dst[i] = src[i];
    CopyChunks8(dst + period, dst, length - period);
  } else {
    for (uint32_t i = 0; i < length; i++) dst[i] = src[i];
  }
}

// Masks of the first n bytes (0 ... 16) of 16, as two little-endian words.
struct PrefixMasks {
  uint64_t words[17][2];
};
constexpr PrefixMasks MakePrefixMasks() {
  PrefixMasks m{};
  for (uint32_t n = 0; n <= 16; n++) {
    m.words[n][0] = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
    m.words[n][1] = n >= 16 ? ~0ull : n > 8 ? (1ull << (8 * (n - 8))) - 1 : 0;
  }
  return m;
}
constexpr PrefixMasks kPrefixMasks = MakePrefixMasks();

// The common short match: length <= 16 from distance >= 16, with 16 bytes
// readable and writable at dst. Without a branch on the length: the 16
// bytes at dst are rewritten, those past length with the values they hold.
ZOL_INLINE void CopyShortFar(uint8_t *dst, uint32_t length, uint32_t distance) {
  const uint8_t *src = dst - distance;
  uint64_t s0, s1, o0, o1;
  memcpy(&s0, src, 8);
  memcpy(&s1, src + 8, 8);
  memcpy(&o0, dst, 8);
  memcpy(&o1, dst + 8, 8);
  const uint64_t *m = kPrefixMasks.words[length];
  o0 = (s0 & m[0]) | (o0 & ~m[0]);
  o1 = (s1 & m[1]) | (o1 & ~m[1]);
  memcpy(dst, &o0, 8);
  memcpy(dst + 8, &o1, 8);
}

// Short matches from farther back: length <= 32 from distance >= 16, with 32
// bytes readable and writable at dst; two masked halves, no branch on the
// length. The second half reads at most 16 bytes back from its own start, in
// the first half when the distance is below 32: those bytes are final by
// then whenever the second half copies anything (length > 16).
ZOL_INLINE void CopyShortFar32(uint8_t *dst, uint32_t length, uint32_t distance) {
  uint32_t first = length < 16 ? length : 16;
  CopyShortFar(dst, first, distance);
  CopyShortFar(dst + 16, length - first, distance);
}

// Copies that wrap at the window end, in pieces where neither span does, and
// distances of any size (reduced modulo the window size, as positions are).
// A source ahead of the destination (it wrapped) is read before it is
// written, as memmove does; a source equal to it leaves the bytes unchanged.
void CopyMatchSlow(uint8_t *window, uint32_t pos, uint32_t length, uint32_t distance) {
  while (length > 0) {
    uint32_t src = (pos - distance) & kWindowMask;
    uint32_t n = length;
    if (n > kWindowSize - pos) n = kWindowSize - pos;
    if (n > kWindowSize - src) n = kWindowSize - src;
    if (src < pos) CopyLinear(window + pos, n, pos - src);
    else if (src > pos) memmove(window + pos, window + src, n);
    pos = (pos + n) & kWindowMask;
    length -= n;
  }
}

// Entry: pos < kWindowSize.
ZOL_INLINE void CopyMatchAt(uint8_t *window, uint32_t pos, uint32_t length, uint32_t distance) {
  if (distance <= pos && pos + length <= kWindowSize) CopyLinear(window + pos, length, distance);
  else CopyMatchSlow(window, pos, length, distance);
}

}  // namespace

void Decompressor::CopyMatch(uint32_t length, uint32_t distance) {
  windowPos &= kWindowMask;
  CopyMatchAt(window, windowPos, length, distance);
  windowPos = (windowPos + length) & kWindowMask;
}

// Bit accumulator of the hot loop: the next stream bit is bit 63 of `bits`,
// the low 6 bits of `avail` count the valid bits (0 ... 63; the rest of
// `avail` is noise, so that a quick entry, its length in its low 6 bits, can
// be subtracted whole), `next` is the first byte not yet in the accumulator.
// A refill ORs in the 8 bytes at `next` below the valid bits and advances by
// the whole bytes that fit, leaving 56..63 valid bits: one unaligned load and
// no branch. Bits below the valid ones already hold the same stream bytes, so
// the OR is exact. The 8-byte load reads at most 16 bytes past the read
// position, inside the buffer's slack (BitReader::kMaxOverrun + 16 bytes past
// the input).
namespace {

ZOL_INLINE uint64_t Load64BigEndian(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(v);
#else
  uint64_t r = 0;
  for (int i = 0; i < 8; i++) r = (r << 8) | p[i];
  return r;
#endif
}

// One byte store that the compiler leaves as it is: merged with its
// neighbours, stores of table values cost shifts and ORs.
ZOL_INLINE void StoreByte(uint8_t *p, uint32_t v) {
  *p = (uint8_t)v;
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+m"(*p));
#endif
}

// The n bits after the first `skip` of an accumulator; skip + n <= 32, so
// that a 32-bit build shifts only the high half (64-bit shifts are dear
// there). Larger values give some index below 2^n.
ZOL_INLINE uint32_t TopBits(uint64_t bits, uint32_t skip, uint32_t n) {
  if (sizeof(void *) >= 8) return (uint32_t)((bits << (skip & 63)) >> (64 - n));
  return ((uint32_t)(bits >> 32) << (skip & 31)) >> (32 - n);
}

struct BitAccumulator {
  uint64_t bits;
  uint32_t avail;
  const uint8_t *next;

  ZOL_INLINE void Refill() {
    uint32_t a = avail & 63;
    bits |= Load64BigEndian(next) >> a;
    next += (63 - a) >> 3;
    avail = a | 56;
  }
  ZOL_INLINE void Consume(uint32_t n) {  // n <= valid bits
    bits <<= (n & 63);
    avail -= n;
  }
  // n <= 32 and n <= valid bits; no branch for n = 0.
  ZOL_INLINE uint32_t Take(uint32_t n) {
    uint32_t v = (uint32_t)((bits >> 1) >> (63 - n));
    Consume(n);
    return v;
  }
  // The main table's quick entry for the next bits (a 10-bit quick table:
  // 299 symbols, or a cleared table whose entries all send to the slow path).
  ZOL_INLINE uint32_t PeekMain(const HuffmanTable &table) const { return table.quick[bits >> 54]; }
  // The symbol of a quick entry of `table`, consuming its code.
  ZOL_INLINE uint32_t DecodeEntry(const HuffmanTable &table, uint32_t entry) {
    if (entry != kQuickLongCode) {
      Consume(entry);
      return (entry >> 6) & 0x3FF;
    }
    uint32_t length;
    uint32_t symbol = DecodeHuffmanSlow(table, (uint32_t)(bits >> 48), &length);
    Consume(length);
    return symbol;
  }
  // The symbol of a table with a 7-bit quick index (the low-distance table),
  // consuming its code.
  ZOL_INLINE uint32_t Decode7(const HuffmanTable &table) { return DecodeEntry(table, table.quick[bits >> 57]); }
  // The quick entry of `table` with its decode value, without consuming.
  ZOL_INLINE uint32_t Resolve(const HuffmanTable &table, uint32_t entry, uint32_t count) const {
    return entry == kQuickLongCode ? DecodeHuffmanSlowEntry(table, (uint32_t)(bits >> 48), count) : entry;
  }
  // Consumes the code of `entry` and n <= 14 bits after it, returning those
  // bits: one shift of the accumulator for both.
  ZOL_INLINE uint32_t TakeAfterCode(uint32_t entry, uint32_t n) {
    uint32_t total = (entry & 63) + n;  // 1 .. 29
    uint32_t v = ((uint32_t)(bits >> 32) >> (32 - total)) & ((1u << n) - 1);  // 32-bit shifts on i686
    Consume(total);
    return v;
  }
  // The decode value of an entry (bits 16..23) plus its extra bits (count in
  // bits 24..26), consuming the code and the bits.
  ZOL_INLINE uint32_t TakeValue(uint32_t entry) { return ((entry >> 16) & 0xFF) + TakeAfterCode(entry, entry >> 24); }
};

// The match state and positions of the hot loop, kept in locals: window
// stores through a byte pointer could alias the decoder's members, which
// would force reloads on every symbol.
struct LzLoopState {
  BitAccumulator in;
  uint32_t wp;
  uint32_t rd0, rd1, rd2, rd3;
  uint32_t lastDist, lastLen;
  uint32_t prevLow;
  int32_t lowRepeats;
};

enum LzLoopExit : uint32_t { kLzLimit, kLzEndOfBlock, kLzFilter };

// Bits of one iteration: three literals (up to 10 bits each: quick-table
// codes; six 8-bit literals take two iterations from one refill), or up to
// two and a main code (15) and length bits 5 before the distance part's
// refill; distance code 15 + direct bits 14 + low code 15 after it; the
// recent-distance path refills before its repeat-length code (15) and length
// bits (5). 56 bits cover each part.
static_assert(6 * 8 <= 56 && kMaxSpeculation + 10 <= 32, "8-bit runs and the third code's look-ahead");
static_assert(3 * 10 <= 56 && 2 * 10 + 15 + 5 <= 56, "a refill covers the literal part");
static_assert(15 + 14 + 15 <= 56 && 15 + 5 <= 56, "refills cover each match part");
static_assert(2 * kMaxStepInput + 8 <= kRefillMargin, "two literals and a step fit inside the margin");
static_assert(kMaxStepOutput >= 2 + kMaxLzMatch, "a literal pair and a match fit inside the room");

// Runs of main-table literals whose codes have the guessed length `spec`
// (kSpec when it is known at compile time), six at a time: the codes at 0, 1,
// ... 5 times that length are looked up at once. The bits consumed do not
// depend on the lookups, only the tests do, so that predicted tests let the
// next group start before this one's entries arrive.
//
// A group is two iterations of three literals of the loop below, with the
// same refills and the same tests after each, so that the loop stops at the
// same symbols whatever path it takes (a stream cut short decodes alike).
// Entry: `entry` is the main entry of the next code, looked up before the
// refill just made (56 bits valid: the lookups reach 5 * 9 + 10). Returns
// true with `entry` the next code's entry and a refill made when the next
// three codes are no such literals; false when the input mark or the limit
// was passed.
template <uint32_t kSpec>
ZOL_INLINE bool LiteralGroups(BitAccumulator &in, uint32_t &entry, const uint32_t *quick, uint32_t spec,
                              uint8_t *win, uint32_t &wp, const uint8_t *mark, uint32_t limit) {
  if (kSpec != 0) spec = kSpec;
  for (;;) {
    uint64_t b = in.bits;
    uint32_t e2 = quick[(b << spec) >> 54];
    uint32_t e3 = quick[(b << (2 * spec)) >> 54];
    uint32_t e4 = quick[(b << (3 * spec)) >> 54];
    uint32_t e5 = quick[(b << (4 * spec)) >> 54];
    uint32_t e6 = quick[(b << (5 * spec)) >> 54];
    if ((int32_t)(entry & e2 & e3) >= 0) return true;
    uint16_t pair = (uint16_t)(((entry >> 6) & 0xFF) | (e2 << 2 & 0xFF00));
    memcpy(win + wp, &pair, 2);
    win[wp + 2] = (uint8_t)(e3 >> 6);
    wp += 3;
    in.Consume(3 * spec);
    if (in.next > mark || wp > limit) return false;
    entry = e4;
    in.Refill();
    if ((int32_t)(e4 & e5 & e6) >= 0) return true;
    win[wp] = (uint8_t)(e4 >> 6);
    pair = (uint16_t)(((e5 >> 6) & 0xFF) | (e6 << 2 & 0xFF00));
    memcpy(win + wp + 1, &pair, 2);
    wp += 3;
    in.Consume(3 * spec);
    if (in.next > mark || wp > limit) return false;
    entry = quick[in.bits >> 54];
    in.Refill();
  }
}

// Literal paths of the fast loop, by the main table: single literals; single
// literals and the literal groups of a guessed length (a loop without them
// keeps its registers for the rest); literal pairs and groups; runs of 8-bit
// literals and pairs (LiteralPairTable). The careful loop takes single
// literals. All keep the plain loop's iterations.
enum LiteralMode : uint32_t { kSingles, kGroups, kPairs, kBytes };

// LZ symbols until a limit or symbol 256 / 257. Each iteration decodes up to
// three literals, or up to two and one match, and writes at most
// kMaxStepOutput bytes (runs of literals test the limits after every three).
//   kFast: no position in the iteration reaches the window end or unflushed
//     data (wp <= limit, the caller's bound), so positions need no wrap and
//     the room no count; the loop goes on while wp <= limit.
//   careful: positions wrap; `limit` is the room left minus kMaxStepOutput,
//     and the loop goes on while it stays non-negative and wp stays at or
//     above wrapStop (so it hands back to the fast loop after a wrap).
// Both stop once the accumulator has loaded past `mark`.
template <bool kFast, LiteralMode kMode>
ZOL_INLINE uint32_t RunLzLoop(LzLoopState &s, const Decompressor &d, uint8_t *win, const uint8_t *mark,
                              int32_t limit, uint32_t wrapStop) {
  BitAccumulator in = s.in;
  uint32_t wp = s.wp;
  uint32_t rd0 = s.rd0, rd1 = s.rd1, rd2 = s.rd2, rd3 = s.rd3;
  uint32_t lastDist = s.lastDist, lastLen = s.lastLen, prevLow = s.prevLow;
  int32_t lowRepeats = s.lowRepeats;
  static_assert(kFast || kMode == kSingles, "literal pairs only in the fast loop");
  uint32_t exit = kLzLimit;
  auto put = [&](uint32_t byte) {
    win[wp] = (uint8_t)byte;
    if (kFast) {
      wp++;
    } else {
      wp = (wp + 1) & kWindowMask;
      limit--;
    }
  };

  // The pair table and its shift are read through `d` where they are used:
  // the loop has no register to spare for them.
  const LiteralPairTable &pt = d.mainPairs;
  const uint32_t spec = d.mainTable.specLength;
  const uint32_t *quick = d.mainTable.quick;
  // The fast loop of single literals looks up the entry from the bits
  // before the refill (at least 10 are valid after any of its iterations),
  // so that the lookup overlaps the refill's load instead of waiting for it.
  // The literal runs may use up to 56 bits, and the careful loop may follow
  // a fast loop that did: there the entry comes after the refill.
  const bool peekEarly = kFast && (kMode == kSingles || kMode == kGroups);
  for (;;) {
    uint32_t entry = peekEarly ? in.PeekMain(d.mainTable) : 0;
    in.Refill();
    if (!peekEarly) entry = in.PeekMain(d.mainTable);
    uint32_t pair = 0;
    if (kMode == kBytes) {
      // 8-bit literals, six at a time as two iterations of three: each is a
      // byte of the accumulator (48 bits of the 56 a refill guarantees), its
      // entry in the byte table the literal or a value above 255, so that no
      // load or shift waits for another. The refill between the two would
      // move `next` by exactly 3 bytes (24 bits used from 56 .. 63), so the
      // tests after both are made at once, and one refill serves both.
      const uint16_t *byteLiterals = pt.bytes;
      for (;;) {
        uint64_t bits = in.bits;
        uint32_t e0 = byteLiterals[(uint8_t)(bits >> 56)], e1 = byteLiterals[(uint8_t)(bits >> 48)];
        uint32_t e2 = byteLiterals[(uint8_t)(bits >> 40)], e3 = byteLiterals[(uint8_t)(bits >> 32)];
        uint32_t e4 = byteLiterals[(uint8_t)(bits >> 24)], e5 = byteLiterals[(uint8_t)(bits >> 16)];
        if ((e0 | e1 | e2 | e3 | e4 | e5) >= 256) break;
        uint8_t *out = win + wp;
        StoreByte(out, e0), StoreByte(out + 1, e1), StoreByte(out + 2, e2);
        if (in.next + 3 > mark || wp + 6 > (uint32_t)limit) {
          // Near a limit: the two iterations one by one.
          wp += 3;
          in.Consume(24);
          if (in.next > mark || wp > (uint32_t)limit) goto next;
          in.Refill();
          StoreByte(out + 3, e3), StoreByte(out + 4, e4), StoreByte(out + 5, e5);
          wp += 3;
          in.Consume(24);
          goto next;
        }
        StoreByte(out + 3, e3), StoreByte(out + 4, e4), StoreByte(out + 5, e5);
        wp += 6;
        in.Consume(48);
        in.Refill();
      }
      entry = in.PeekMain(d.mainTable);
    }
    if (kFast && (kMode == kGroups || kMode == kPairs) && (int32_t)entry < 0) {
      // Literals of the guessed length, six at a time; 8 bits (the
      // literals of already-compressed data) with constant shifts.
      bool more = spec == 8 ? LiteralGroups<8>(in, entry, quick, spec, win, wp, mark, (uint32_t)limit)
                            : LiteralGroups<0>(in, entry, quick, spec, win, wp, mark, (uint32_t)limit);
      if (!more) goto next;
    }
    // Literal pairs: the pair table gives the total length of the next two
    // codes, so that the first two literals of an iteration cost one step of
    // the loop's chain (shift, table load, shift); their symbols come from
    // the quick table beside it. The third code's entry `ahead` bits on is
    // loaded at once: when the pair has that total, it is the next one.
    if (kMode == kPairs || kMode == kBytes) {
      // Only the fast loop: stores need no wrap.
      uint32_t ahead = pt.speculateShift;  // at most 18, or kNoSpeculation (31)
      pair = pt.length[TopBits(in.bits, 0, kPairBits)];
      uint32_t third = d.mainTable.quick[TopBits(in.bits, ahead, 10)];
      if (pair != 0) {
        uint32_t first = d.mainTable.quick[TopBits(in.bits, 0, 10)];
        uint32_t second = d.mainTable.quick[TopBits(in.bits, first, 10)];
        uint8_t *out = win + wp;
        out[0] = (uint8_t)(first >> 6);
        out[1] = (uint8_t)(second >> 6);
        wp += 2;
        in.Consume(pair);
        if (pair == ahead) entry = third;
        else entry = in.PeekMain(d.mainTable);
      }
    }
    // Without a pair: up to two literals leave at least 26 bits and 285
    // bytes of room, enough for a further literal, or for a match up to its
    // own refill, without a test. After a pair (at most 20 bits) one symbol
    // follows. The entry of the next code is loaded as soon as the bits are
    // shifted, while the literal is stored.
    if (!(entry & kQuickNotLiteral)) {
      in.Consume(entry);
      put(entry >> 6);
      if (pair != 0) goto next;
      entry = in.PeekMain(d.mainTable);
      if (!(entry & kQuickNotLiteral)) {
        in.Consume(entry);
        put(entry >> 6);
        entry = in.PeekMain(d.mainTable);
        if (!(entry & kQuickNotLiteral)) {
          in.Consume(entry);
          put(entry >> 6);
          goto next;
        }
      }
    }
    {
      entry = in.Resolve(d.mainTable, entry, kMainSymbols);
      uint32_t symbol = (entry >> 6) & 0x3FF;
      // Literal codes longer than the quick table: where literals are the
      // rule, tested first; else after long matches, which are most of the
      // symbols that reach here (a test fewer per match in executables).
      const bool longLiteralsFirst = kMode == kPairs || kMode == kBytes;
      if (longLiteralsFirst && symbol < 256) {
        in.Consume(entry);
        put(symbol);
        goto next;
      }
      uint32_t length, distance;
      if (symbol >= 271) {
        length = in.TakeValue(entry);
        uint32_t dist = d.distanceTable.quick[in.bits >> 54];
        in.Refill();
        dist = in.Resolve(d.distanceTable, dist, kDistanceSymbols);
        uint32_t direct = in.TakeAfterCode(dist, dist >> 25);
        uint32_t bits = (dist >> 20) & 31, base = (dist >> 16) & 15;
        if (bits >= 4) {
          // Codes 10 and up: the high part is sent as is, the low 4 bits
          // through the low-distance table or its repeat.
          distance = ((base << (bits - 4)) + direct) << 4;
          if (lowRepeats > 0) {
            lowRepeats--;
            distance += prevLow;
          } else {
            uint32_t low = in.Decode7(d.lowDistanceTable);
            if (low == 16) {
              lowRepeats = 15;
              distance += prevLow;
            } else {
              distance += low;
              prevLow = low;
            }
          }
          distance += 1;
        } else {
          distance = (base << bits) + direct + 1;
        }
        length += (distance >= 0x2000) + (distance >= 0x40000);
        rd3 = rd2, rd2 = rd1, rd1 = rd0, rd0 = distance;
        lastDist = distance;
        lastLen = length;
      } else if (symbol < 256) {
        in.Consume(entry);
        put(symbol);
        goto next;
      } else if (symbol >= 263) {
        distance = in.TakeValue(entry);
        length = 2;
        rd3 = rd2, rd2 = rd1, rd1 = rd0, rd0 = distance;
        lastDist = distance;
        lastLen = length;
      } else if (symbol >= 259) {
        in.Consume(entry);
        // The chosen distance moves to the front, the ones before it back.
        switch (symbol) {
          case 259: distance = rd0; break;
          case 260: distance = rd1, rd1 = rd0; break;
          case 261: distance = rd2, rd2 = rd1, rd1 = rd0; break;
          default: distance = rd3, rd3 = rd2, rd2 = rd1, rd1 = rd0; break;
        }
        rd0 = distance;
        uint32_t code = d.repeatLengthTable.quick[in.bits >> 57];
        in.Refill();
        length = in.TakeValue(in.Resolve(d.repeatLengthTable, code, kRepeatLengthSymbols));
        lastDist = distance;
        lastLen = length;
      } else if (symbol == 258) {
        in.Consume(entry);
        length = lastLen;
        distance = lastDist;
      } else {
        in.Consume(entry);
        exit = symbol == 256 ? kLzEndOfBlock : kLzFilter;
        break;
      }
      if (kFast) {
        // No wrap of the destination; the source may lie behind the
        // window start (then it wraps) or be beyond the window.
        if (distance > wp) CopyMatchSlow(win, wp, length, distance);
#if defined(__SSE2__)
        // 16-byte registers (every x86-64 CPU): both halves are cheap.
        else if (distance >= 16 && length <= 32) CopyShortFar32(win + wp, length, distance);
#else
        // Eight-byte words at most: the second half only when needed.
        else if (distance >= 16 && length <= 16) CopyShortFar(win + wp, length, distance);
        else if (distance >= 16 && length <= 32) CopyShortFar32(win + wp, length, distance);
#endif
        else CopyLinear(win + wp, length, distance);
        wp += length;
      } else {
        CopyMatchAt(win, wp, length, distance);
        wp = (wp + length) & kWindowMask;
        limit -= (int32_t)length;
      }
    }
  next:
    if (in.next > mark) break;
    if (kFast ? wp > (uint32_t)limit : (limit < 0 || wp < wrapStop)) break;
  }
  s.in = in;
  s.wp = wp;
  s.rd0 = rd0, s.rd1 = rd1, s.rd2 = rd2, s.rd3 = rd3;
  s.lastDist = lastDist, s.lastLen = lastLen, s.prevLow = prevLow;
  s.lowRepeats = lowRepeats;
  return exit;
}

// The fast loops of the literal-run modes, out of line: inlined beside the
// plain one, they take registers from it.
ZOL_NOINLINE uint32_t RunLzLoopBytes(LzLoopState &s, const Decompressor &d, uint8_t *win, const uint8_t *mark,
                                     int32_t limit) {
  return RunLzLoop<true, kBytes>(s, d, win, mark, limit, 0);
}
ZOL_NOINLINE uint32_t RunLzLoopPairs(LzLoopState &s, const Decompressor &d, uint8_t *win, const uint8_t *mark,
                                     int32_t limit) {
  return RunLzLoop<true, kPairs>(s, d, win, mark, limit, 0);
}

}  // namespace

// Entry: an LZ block with its tables; input.bytePos <= inputEnd (the main
// loop has refilled when it passed refillMark); WindowRoom() >= kMaxStepOutput.
// Each iteration reads at most kMaxStepInput bytes per symbol and writes at
// most kMaxStepOutput bytes; a further iteration runs only while the
// accumulator has not loaded past refillMark (so the read position has not
// either) and the room left still holds a whole iteration. The fast loop
// runs while no iteration can reach the window end; the careful one takes
// the iterations across it and hands back (through the main loop) after the
// wrap. Symbols 256 and 257 leave after their out-of-line handling, since a
// block start may change the block type.
bool Decompressor::DecodeLzSymbols() {
  // With less input than the margin, one iteration per call (any loaded
  // accumulator lies past the buffer start).
  const uint8_t *mark = input.buffer + (refillMark < 0 ? 0 : refillMark);
  LzLoopState s;
  s.in.next = input.buffer + input.bytePos;
  s.in.bits = 0;
  s.in.avail = 0;
  s.in.Refill();
  s.in.Take(input.bitPos);
  s.wp = windowPos & kWindowMask;
  s.rd0 = recentDistances[0], s.rd1 = recentDistances[1], s.rd2 = recentDistances[2];
  s.rd3 = recentDistances[3];
  s.lastDist = lastDistance, s.lastLen = lastLength;
  s.prevLow = prevLowDistance, s.lowRepeats = lowDistanceRepeats;

  const uint32_t start = s.wp;
  const uint32_t room = WindowRoom();
  // Writable bytes before the window end or unflushed data, whichever is first.
  const uint32_t fastEnd = room < kWindowSize - start ? start + room : kWindowSize;
  uint32_t exit = kLzLimit;
  const bool fast = fastEnd - start >= kMaxStepOutput;
  if (fast) {
    int32_t limit = (int32_t)(fastEnd - kMaxStepOutput);
    if (mainPairs.eightBitRuns && !singleLiterals) exit = RunLzLoopBytes(s, *this, window, mark, limit);
    else if (mainPairs.used && !singleLiterals) exit = RunLzLoopPairs(s, *this, window, mark, limit);
    else if (mainTable.specLength != 0) exit = RunLzLoop<true, kGroups>(s, *this, window, mark, limit, 0);
    else exit = RunLzLoop<true, kSingles>(s, *this, window, mark, limit, 0);
  }
  // The careful loop also runs when the fast one could not: every call
  // decodes at least one iteration, which is how the input end is reached.
  if (exit == kLzLimit && (!fast || s.in.next <= mark)) {
    // Bytes of room left past the fast loop's end (it did not wrap).
    int32_t left = (int32_t)(room - (s.wp - start)) - (int32_t)kMaxStepOutput;
    if (left >= 0) exit = RunLzLoop<false, kSingles>(s, *this, window, mark, left, s.wp);
  }

  SyncInput(s.in.next, s.in.avail & 63, s.wp);
  recentDistances[0] = s.rd0, recentDistances[1] = s.rd1, recentDistances[2] = s.rd2;
  recentDistances[3] = s.rd3;
  lastDistance = s.lastDist, lastLength = s.lastLen;
  prevLowDistance = s.prevLow, lowDistanceRepeats = s.lowRepeats;
  if (exit == kLzEndOfBlock) return HandleEndOfBlock();
  if (exit == kLzFilter) return ReadFilterFromLz();
  return true;
}
