// The test LZ encoder: tokens (from the match finder or given), their coding
// against a mirror of the decoder's state, blocks with their tables, and the
// bit layout of entries.
//
// Format summary as this encoder writes it (bits most significant first):
//   block start: byte alignment, 0 (LZ), keep flag, 20 pre-code lengths of 4
//   bits (15 escapes: 15,0 = length 15, 15,Z = Z+2 zero lengths), then the 404
//   lengths as pre-code symbols (0..15 delta to the previous length mod 16;
//   16/17 repeat the previous length 3+3 bits / 11+7 bits times; 18/19 zeros).
//   Symbols: 0..255 literal, 256 end (1: new block; 0,x: entry end), 257
//   filter record, 258 repeat last match, 259..262 recent distance k with a
//   repeat-length code, 263..270 length-2 match at a short distance,
//   271..298 length code, distance code, distance bits (low 4 bits of long
//   distances through their own table, symbol 16 = this and the next 15 reuse
//   the previous low part).
#include "lzenc/lz_encoder.h"

#include <string.h>

#include <algorithm>

#include "lzenc/bit_writer.h"
#include "lzenc/huffman_lengths.h"

namespace lzenc {

namespace {

// The window is 4 MiB (0x400000 bytes); kMask wraps positions in the ring and in prev, so it
// relies on kWindow being a power of two.
const uint32_t kWindow = 0x400000;
const uint32_t kMask = kWindow - 1;
// All four tables share one 404-entry array, laid out in order: 299 main symbols, 60 distance
// codes, 17 low-distance symbols (0..15 plus repeat 16) and 28 repeat-length codes. That puts the
// low table at 359 and the repeat-length table at 376.
const uint32_t kMain = 299, kDist = 60, kLow = 17, kRepLen = 28, kAll = 404;
const uint32_t kLowOffset = kMain + kDist, kRepOffset = kMain + kDist + kLow;

// Length code c covers kLenBase[c] up to kLenBase[c] + 2^kLenBits[c] - 1; code 27 ends at 224 + 31
// = 255. For example, the value 21 takes code 13 (base 20, 2 bits) with extra bits 1.
const uint32_t kLenBase[28] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20,
                               24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint32_t kLenBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Short code c covers dist - 1 from kShortBase[c] over kShortBits[c] bits, and code 7 ends at 192
// + 63 = 255. For example, distance 10 gives x = 9, code 2 (base 8, 3 bits) and extra 1.
const uint32_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint32_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Builds 60 distance codes where counts[k] of them carry k extra bits and each base follows the
// range before it. The ranges add up to exactly 0x400000, the window size. Codes 10 and up carry
// at least 4 extra bits, which is why they qualify for the separate low part.
struct DistTable {
  uint32_t base[60];
  uint32_t bits[60];
  DistTable() {
    static const uint32_t counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t code = 0, b = 0;
    for (uint32_t k = 0; k < 19; k++)
      for (uint32_t i = 0; i < counts[k]; i++) {
        base[code] = b;
        bits[code] = k;
        b += 1u << k;
        code++;
      }
  }
};
const DistTable kDistTable;

// Scans down from the last code to the largest base not above v. The caller must keep v at most
// 255.
uint32_t LengthCode(uint32_t v) {  // v = 0..255
  uint32_t i = 27;
  while (kLenBase[i] > v) i--;
  return i;
}

// upper_bound finds the first base greater than x, and the code before it is the one whose range
// holds x. For example, x = 5: the first base above 5 is 6 at index 5, so the code is 4 (base 4, 1
// bit) and the extra is 1.
uint32_t DistanceCode(uint32_t x) {  // x = distance - 1
  const uint32_t *end = kDistTable.base + 60;
  return (uint32_t)(std::upper_bound(kDistTable.base, end, x) - kDistTable.base) - 1;
}

// One coded symbol and the fields that follow it in the stream; a literal uses only sym, and
// filter indexes the filter list passed to the writer.
struct Item {
  uint16_t sym;
  uint8_t lenSym;  // repeat-length code (259..262)
  uint8_t lenBits;
  uint32_t lenExtra;
  uint8_t distSym;
  uint8_t distBits;
  int8_t low;      // low part of a long distance, -1 when none
  uint8_t lowSym;  // after the low pass: 0..16 coded, 0xFF none
  uint32_t distExtra;
  uint32_t filter;
};

}  // namespace

// ring is the circular window, which EncodeTokens copies match bytes from. hist holds every byte
// since the last non-solid reset, addressed by absolute position, and is used by match finding;
// hashed is the first position not yet indexed.
struct LzEncoder::State {
  std::vector<uint8_t> ring = std::vector<uint8_t>(kWindow, 0);
  uint32_t ringPos = 0;
  std::vector<uint8_t> hist;
  size_t hashed = 0;
  // Hash heads: 4-byte chains (with prev links over the window), the last
  // position of each 3-byte and 2-byte value.
  std::vector<int32_t> head = std::vector<int32_t>(1u << 20, -1);
  std::vector<int32_t> head3 = std::vector<int32_t>(1u << 16, -1);
  std::vector<int32_t> head2 = std::vector<int32_t>(1u << 16, -1);
  // prev links each 4-byte-hashed position (modulo the window) to the earlier position that held
  // the same head slot. head3 and head2 keep only the latest position per slot, with no chains.
  std::vector<int32_t> prev = std::vector<int32_t>(kWindow, -1);

  // These fields are the decoder state carried across solid entries. recent is newest first,
  // lastLen and lastDist serve symbol 258, prevLengths and codes are the tables in force, and
  // prevLow and lowRepeats are the low-distance state.
  uint32_t recent[4] = {0, 0, 0, 0};
  uint32_t lastLen = 0, lastDist = 0;
  uint8_t prevLengths[kAll] = {0};
  bool haveTables = false;
  uint32_t prevLow = 0;
  int32_t lowRepeats = 0;
  std::vector<uint32_t> codes;  // canonical codes of the tables in force, 404 entries

  // Ring contents and prev links are left alone. Every lookup starts from a head slot, which is
  // cleared here, and a position's prev entry is rewritten when it is indexed again. prevLow and
  // lowRepeats are reset by the writer at every block start, and a non-solid entry always begins
  // with a block start because haveTables is false.
  void ResetNonSolid() {
    ringPos = 0;
    hist.clear();
    hashed = 0;
    std::fill(head.begin(), head.end(), -1);
    std::fill(head3.begin(), head3.end(), -1);
    std::fill(head2.begin(), head2.end(), -1);
    memset(recent, 0, sizeof(recent));
    lastLen = lastDist = 0;
    memset(prevLengths, 0, sizeof(prevLengths));
    haveTables = false;
    codes.clear();
  }

  // memcpy reads four possibly unaligned bytes in native byte order; the value is only hashed or
  // compared for equality.
  static uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  }
  // Each hash keeps the top 20 bits of a multiplicative hash, matching the 1 << 20 head slots.
  // Hash3 keeps 16 bits for head3, and Hash2 uses the two bytes themselves as the index.
  static uint32_t Hash4(const uint8_t *p) { return (Load32(p) * 2654435761u) >> 12; }
  static uint32_t Hash3(const uint8_t *p) {
    return ((uint32_t)(p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> 16;
  }
  static uint32_t Hash2(const uint8_t *p) { return (uint32_t)(p[0] << 8 | p[1]); }

  // Indexes positions from hashed up to end - 1, each only in the tables whose key bytes already
  // lie in hist. Positions within 3 bytes of the current end miss the 4-byte chain, and since
  // hashed moves past them they are not added later.
  void InsertUpTo(size_t end) {
    const uint8_t *h = hist.data();
    size_t n = hist.size();
    for (; hashed < end; hashed++) {
      const uint8_t *q = h + hashed;
      if (hashed + 4 <= n) {
        uint32_t k = Hash4(q);
        prev[hashed & kMask] = head[k];
        head[k] = (int32_t)hashed;
      }
      if (hashed + 3 <= n) head3[Hash3(q)] = (int32_t)hashed;
      if (hashed + 2 <= n) head2[Hash2(q)] = (int32_t)hashed;
    }
  }

  // Compares 8 bytes at a time. On a mismatching word the unbounded inner loop stops within those
  // 8 bytes, because a differing byte exists there. Callers keep p + maxLen within hist.
  uint32_t MatchLength(size_t p, size_t q, uint32_t maxLen) const {
    const uint8_t *a = hist.data() + p, *b = hist.data() + q;
    uint32_t n = 0;
    while (n + 8 <= maxLen) {
      uint64_t x, y;
      memcpy(&x, a + n, 8);
      memcpy(&y, b + n, 8);
      if (x != y) {
        while (a[n] == b[n]) n++;
        return n;
      }
      n += 8;
    }
    while (n < maxLen && a[n] == b[n]) n++;
    return n;
  }

  // Converts a match to an item against the mirrored state; false when it
  // cannot be coded as asked.
  bool CodeMatch(uint32_t len, uint32_t dist, Token::Force force, const EncoderOptions &opt, Item &it) {
    memset(&it, 0, sizeof(it));
    it.low = -1;
    it.lowSym = 0xFF;
    // k is the slot of dist among the recent distances, or -1 if absent.
    int k = -1;
    for (int i = 0; i < 4; i++)
      if (recent[i] == dist) {
        k = i;
        break;
      }
    // A repeat needs the same length and distance as the last match. While no match has been coded
    // yet (lastLen 0), it is allowed only when forced.
    bool canRepeat = len == lastLen && dist == lastDist && (lastLen != 0 || force == Token::kRepeatLast);
    bool canRecent = k >= 0 && len >= 2 && len <= 257;
    bool canShort = len == 2 && dist >= 1 && dist <= 256;
    // adj is the number of distance thresholds passed (0x2000, 0x40000); it raises the minimum
    // length and is subtracted before coding. For example, length 10 at distance 0x3000 gives adj
    // 1 and the value 6, which is length code 6.
    uint32_t adj = (dist >= 0x2000) + (dist >= 0x40000);
    bool canLength = dist >= 1 && dist <= kWindow && len >= 3 + adj && len - adj <= 258;
    Token::Force use = force;
    // kAuto tries repeat, then recent, then short, then a length code, each only where enabled and
    // possible.
    if (force == Token::kAuto) {
      if (opt.useRepeat && canRepeat) use = Token::kRepeatLast;
      else if (opt.useRecent && canRecent) use = Token::kRecent;
      else if (opt.useShort && canShort) use = Token::kShort;
      else if (canLength) use = Token::kLengthCode;
      else return false;
    }
    switch (use) {
      // A repeat leaves recent untouched, and lastLen and lastDist already equal len and dist.
      case Token::kRepeatLast:
        if (!canRepeat) return false;
        it.sym = 258;
        return true;
      case Token::kRecent: {
        if (!canRecent) return false;
        it.sym = (uint16_t)(259 + k);
        uint32_t c = LengthCode(len - 2);
        it.lenSym = (uint8_t)c;
        it.lenBits = (uint8_t)kLenBits[c];
        it.lenExtra = len - 2 - kLenBase[c];
        // Moves slot k to the front and shifts the newer entries back by one; slots above k keep
        // their values.
        for (int i = k; i > 0; i--) recent[i] = recent[i - 1];
        recent[0] = dist;
        break;
      }
      case Token::kShort: {
        if (!canShort) return false;
        uint32_t c = 7;
        while (kShortBase[c] > dist - 1) c--;
        it.sym = (uint16_t)(263 + c);
        it.distBits = (uint8_t)kShortBits[c];
        it.distExtra = dist - 1 - kShortBase[c];
        Push(dist);
        break;
      }
      case Token::kLengthCode: {
        if (!canLength) return false;
        uint32_t c = LengthCode(len - adj - 3);
        it.sym = (uint16_t)(271 + c);
        it.lenBits = (uint8_t)kLenBits[c];
        it.lenExtra = len - adj - 3 - kLenBase[c];
        uint32_t d = DistanceCode(dist - 1);
        it.distSym = (uint8_t)d;
        it.distBits = (uint8_t)kDistTable.bits[d];
        it.distExtra = dist - 1 - kDistTable.base[d];
        // Distance codes 10 and up split off the low 4 extra bits to be coded through the
        // low-distance table.
        if (d >= 10) it.low = (int8_t)(it.distExtra & 15);
        Push(dist);
        break;
      }
      default:
        return false;
    }
    lastLen = len;
    lastDist = dist;
    return true;
  }

  // Shifts all four recent distances back and drops the oldest; used for short and length-code
  // matches.
  void Push(uint32_t dist) {
    recent[3] = recent[2];
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = dist;
  }
};

namespace {

// Starts from zeroed fields and sets low and lowSym to their none markers, so literal items never
// count as long distances.
Item LiteralItem(uint8_t b) {
  Item it;
  memset(&it, 0, sizeof(it));
  it.sym = b;
  it.low = -1;
  it.lowSym = 0xFF;
  return it;
}

// Decides the low-distance symbols of one block, starting from the given
// low-distance state; symbol 16 only when the next 15 long distances of the
// block share the previous low part, so no repeat outlives the block.
void AssignLowSymbols(std::vector<Item> &items, uint32_t &prevLow, int32_t &repeats, bool useRepeat) {
  // Only items that carry a low part, meaning length matches with distance code 10 or more, take
  // part.
  std::vector<size_t> longs;
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].low >= 0) longs.push_back(i);
  for (size_t j = 0; j < longs.size(); j++) {
    Item &it = items[longs[j]];
    uint32_t low = (uint32_t)it.low;
    // A symbol 16 written earlier, possibly in a previous entry of a solid sequence, still covers
    // this item, so nothing is coded for it.
    if (repeats > 0) {
      repeats--;
      it.lowSym = 0xFF;  // implicit: equals prevLow by construction
      continue;
    }
    // Symbol 16 needs this low part and the next 15 long distances of this block all to equal
    // prevLow. For example, with prevLow 5 and sixteen such items, the first gets 16 and the other
    // 15 get nothing.
    bool run = useRepeat && low == prevLow && j + 15 < longs.size();
    for (size_t r = 1; run && r <= 15; r++) run = (uint32_t)items[longs[j + r]].low == prevLow;
    if (run) {
      it.lowSym = 16;
      repeats = 15;
    } else {
      it.lowSym = (uint8_t)low;
      prevLow = low;
    }
  }
}

struct BlockPlan {
  std::vector<Item> items;
};

}  // namespace

// Each encoder owns one State, which persists across calls so solid entries can continue it.
LzEncoder::LzEncoder() : state_(new State) {}
LzEncoder::~LzEncoder() = default;

namespace {

// Serializes planned blocks through st_'s tables and writes the changed tables and low state back
// into st_, counting features in stats_.
class EntryWriter {
 public:
  EntryWriter(LzEncoder::State &st, EncoderStats &stats, const EncoderOptions &opt,
              const std::vector<FilterRecordBytes> &filters)
      : st_(st), stats_(stats), opt_(opt), filters_(filters) {}

  void Write(std::vector<BlockPlan> &blocks, bool solid) {
    for (size_t b = 0; b < blocks.size(); b++) {
      std::vector<Item> &items = blocks[b].items;
      // Tries the tables carried over from the previous entry on a copy, so that a failed try
      // leaves the items and the low state untouched.
      if (b == 0 && solid && st_.haveTables) {
        uint32_t prevLow = st_.prevLow;
        int32_t repeats = st_.lowRepeats;
        std::vector<Item> trial = items;
        AssignLowSymbols(trial, prevLow, repeats, opt_.useLowRepeat);
        if (Codable(trial)) {
          stats_.inheritedTableStarts++;
          items.swap(trial);
          st_.prevLow = prevLow;
          st_.lowRepeats = repeats;
          WriteItems(items);
          continue;
        }
      }
      // Later blocks and a solid entry whose inherited tables are unusable close the current block
      // with 256 then 1. A first block without tables gets no marker.
      if (b > 0 || (solid && st_.haveTables)) {
        PutSymbol(256);
        bw_.PutBit(1);
        stats_.blockContinues++;
      }
      // Each block start restarts the low-distance state at prevLow 0 with no pending repeats.
      st_.prevLow = 0;
      st_.lowRepeats = 0;
      AssignLowSymbols(items, st_.prevLow, st_.lowRepeats, opt_.useLowRepeat);
      WriteBlockStart(items);
      WriteItems(items);
    }
    // The end code is 256 followed by two bits, 00 to keep the tables or 01 to ask for new ones.
    // With kNone nothing is written, and the next solid entry is forced to send tables.
    switch (opt_.end) {
      case EndMode::kKeepTables:
        PutSymbol(256);
        bw_.Put(0, 2);
        st_.haveTables = true;
        break;
      case EndMode::kNewTables:
        PutSymbol(256);
        bw_.Put(1, 2);
        st_.haveTables = false;
        break;
      case EndMode::kNone:
        st_.haveTables = false;
        break;
    }
  }

  std::vector<uint8_t> Take() { return bw_.Take(); }

 private:
  // Every symbol the items need, and 256 for the marker that follows, must have a nonzero length
  // in the tables in force.
  bool Codable(const std::vector<Item> &items) const {
    const uint8_t *L = st_.prevLengths;
    for (const Item &it : items) {
      if (L[it.sym] == 0) return false;
      if (it.sym >= 271 && L[kMain + it.distSym] == 0) return false;
      if (it.lowSym != 0xFF && L[kLowOffset + it.lowSym] == 0) return false;
      if (it.sym >= 259 && it.sym <= 262 && L[kRepOffset + it.lenSym] == 0) return false;
    }
    return L[256] != 0;
  }

  // Writes the canonical code of a table entry using its length; it needs tables set by
  // WriteBlockStart or inherited ones.
  void PutSymbol(uint32_t index) { bw_.Put(st_.codes[index], st_.prevLengths[index]); }

  void WriteBlockStart(const std::vector<Item> &items) {
    uint32_t freq[kAll] = {0};
    // Counting 256 once guarantees a code for the block-continue or end marker, even in an empty
    // block.
    freq[256] = 1;  // the block or entry end that follows
    for (const Item &it : items) {
      freq[it.sym]++;
      if (it.sym >= 271) freq[kMain + it.distSym]++;
      if (it.lowSym != 0xFF) freq[kLowOffset + it.lowSym]++;
      if (it.sym >= 259 && it.sym <= 262) freq[kRepOffset + it.lenSym]++;
    }
    uint8_t lengths[kAll];
    struct Part {
      uint32_t offset, count;
    } parts[4] = {{0, kMain}, {kMain, kDist}, {kLowOffset, kLow}, {kRepOffset, kRepLen}};
    for (const Part &p : parts) {
      // Each of the four tables gets its own Huffman lengths, capped at 15 bits.
      std::vector<uint8_t> l = HuffmanLengths(freq + p.offset, p.count, 15);
      memcpy(lengths + p.offset, l.data(), p.count);
    }

    bw_.AlignToByte();
    stats_.blockStarts++;
    bool keep = opt_.keepLengths;
    if (keep) stats_.keptLengthStarts++;
    bw_.PutBit(0);
    bw_.PutBit(keep ? 1 : 0);
    // Lengths are sent as (new - base) & 15. For example, base 7 and new 3 gives 12, which the
    // reader adds mod 16 to get back 3.
    uint8_t base[kAll];
    if (keep) memcpy(base, st_.prevLengths, kAll);
    else memset(base, 0, kAll);

    // Code-length symbols with their run bits.
    struct LenSym {
      uint8_t sym, bits;
      uint8_t extra;
    };
    std::vector<LenSym> seq;
    for (uint32_t i = 0; i < kAll;) {
      uint32_t L = lengths[i];
      if (opt_.useRunCodes) {
        uint32_t r = 0;
        // Zero runs use 18 for 3..10 zeros (3 bits) and 19 for 11..138 zeros (7 bits); for
        // example, 20 zeros becomes 19 with extra 9. Repeats of the previous actual length use 16
        // and 17 the same way, not deltas. Runs shorter than 3 fall through to single deltas.
        if (L == 0) {
          while (i + r < kAll && r < 138 && lengths[i + r] == 0) r++;
          if (r >= 3) {
            seq.push_back(r <= 10 ? LenSym{18, 3, (uint8_t)(r - 3)} : LenSym{19, 7, (uint8_t)(r - 11)});
            i += r;
            continue;
          }
        } else if (i > 0 && lengths[i - 1] == L) {
          while (i + r < kAll && r < 138 && lengths[i + r] == L) r++;
          if (r >= 3) {
            seq.push_back(r <= 10 ? LenSym{16, 3, (uint8_t)(r - 3)} : LenSym{17, 7, (uint8_t)(r - 11)});
            i += r;
            continue;
          }
        }
      }
      seq.push_back(LenSym{(uint8_t)((L - base[i]) & 15), 0, 0});
      i++;
    }
    uint32_t preFreq[20] = {0};
    for (const LenSym &s : seq) preFreq[s.sym]++;
    std::vector<uint8_t> pre;
    // The chained pre-code is empty when fewer than 2 or more than 16 symbols are used, and then
    // the Huffman lengths take over.
    if (opt_.chainPreCode) pre = ChainLengths(preFreq);
    if (pre.empty()) pre = HuffmanLengths(preFreq, 20, 15);
    // Pre-code lengths are written as 4 bits each. A 15 is escaped as 15,0, and zero runs of 3..17
    // become 15 followed by the run minus 2 (1..15).
    for (uint32_t i = 0; i < 20;) {
      uint32_t L = pre[i];
      if (L == 0) {
        uint32_t r = 0;
        while (i + r < 20 && r < 17 && pre[i + r] == 0) r++;
        if (r >= 3) {
          bw_.Put(15, 4);
          bw_.Put(r - 2, 4);
          stats_.preCodeZeroEscapes++;
          i += r;
          continue;
        }
      }
      if (L == 15) {
        bw_.Put(15, 4);
        bw_.Put(0, 4);
        stats_.preCodeFifteens++;
      } else {
        bw_.Put(L, 4);
      }
      i++;
    }
    std::vector<uint32_t> preCodes = CanonicalCodes(pre.data(), 20);
    for (const LenSym &s : seq) {
      bw_.Put(preCodes[s.sym], pre[s.sym]);
      if (s.bits) bw_.Put(s.extra, s.bits);
      if (s.sym >= 16) stats_.preCodeRuns[s.sym - 16]++;
    }

    // The new lengths become the tables in force, and each table gets its own canonical codes at
    // its offset.
    memcpy(st_.prevLengths, lengths, kAll);
    st_.codes.assign(kAll, 0);
    for (const Part &p : parts) {
      std::vector<uint32_t> c = CanonicalCodes(lengths + p.offset, p.count);
      std::copy(c.begin(), c.end(), st_.codes.begin() + p.offset);
    }
    st_.haveTables = true;
  }

  // Lengths 1, 2, ..., n-1 for the first n-1 used symbols, most frequent
  // first, and 15 for the last: a prefix code (incomplete below 16 symbols)
  // that always has a 15-bit code. Empty when more than 16 symbols are used.
  static std::vector<uint8_t> ChainLengths(const uint32_t *freq) {
    std::vector<uint32_t> used;
    for (uint32_t i = 0; i < 20; i++)
      if (freq[i]) used.push_back(i);
    if (used.size() < 2 || used.size() > 16) return {};
    // The stable sort keeps equal frequencies in ascending symbol order.
    std::stable_sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return freq[a] > freq[b]; });
    std::vector<uint8_t> lengths(20, 0);
    for (size_t i = 0; i < used.size(); i++)
      lengths[used[i]] = (uint8_t)(i + 1 < used.size() ? i + 1 : 15);
    return lengths;
  }

  // The field order per symbol is fixed. A length match writes its symbol, length bits, distance
  // symbol, and then either all distance bits or the high bits plus a low symbol. A recent match
  // writes its symbol, its repeat-length symbol and the length bits. A short match writes its
  // symbol and the distance bits.
  void WriteItems(const std::vector<Item> &items) {
    for (const Item &it : items) {
      PutSymbol(it.sym);
      if (it.sym < 256) {
        stats_.literals++;
      } else if (it.sym >= 271) {
        stats_.lengthMatches++;
        stats_.lengthCodesUsed[it.sym - 271]++;
        stats_.distanceCodesUsed[it.distSym]++;
        bw_.Put(it.lenExtra, it.lenBits);
        PutSymbol(kMain + it.distSym);
        if (it.distSym >= 10) {
          if (it.distBits > 4) bw_.Put(it.distExtra >> 4, it.distBits - 4);
          if (it.lowSym == 0xFF) {
            stats_.lowImplicit++;
          } else {
            PutSymbol(kLowOffset + it.lowSym);
            if (it.lowSym == 16) stats_.lowRepeatCodes++;
            else stats_.lowCoded++;
          }
        } else {
          bw_.Put(it.distExtra, it.distBits);
        }
      } else if (it.sym >= 263) {
        stats_.shortMatches++;
        stats_.shortCodesUsed[it.sym - 263]++;
        bw_.Put(it.distExtra, it.distBits);
      } else if (it.sym >= 259) {
        stats_.recentMatches[it.sym - 259]++;
        stats_.repeatLengthCodesUsed[it.lenSym]++;
        PutSymbol(kRepOffset + it.lenSym);
        bw_.Put(it.lenExtra, it.lenBits);
      } else if (it.sym == 258) {
        stats_.repeats++;
      } else if (it.sym == 257) {
        stats_.filterRecords++;
        const FilterRecordBytes &rec = filters_[it.filter];
        uint32_t n = (uint32_t)rec.body.size();
        // The low 3 bits of the header byte give the body size: n - 1 for 1..6, 6 plus a byte n -
        // 7 for 7..262, and otherwise 7 plus a 16-bit n. For example, n = 10 gives code 6 and then
        // the byte 3.
        uint32_t code = n >= 1 && n <= 6 ? n - 1 : (n >= 7 && n <= 262 ? 6 : 7);
        bw_.Put((rec.flags & 0xF8) | code, 8);
        if (code == 6) bw_.Put(n - 7, 8);
        if (code == 7) bw_.Put(n, 16);
        for (uint8_t b : rec.body) bw_.Put(b, 8);
      }
    }
  }

  // These are references to the caller's state, stats, options and filters, so a writer must not
  // outlive them.
  LzEncoder::State &st_;
  EncoderStats &stats_;
  const EncoderOptions &opt_;
  const std::vector<FilterRecordBytes> &filters_;
  BitWriter bw_;
};

// Rebuilds distance - 1 from the code base plus the extra bits, then counts the match in the class
// given by the same thresholds as adj.
void AddFarStats(EncoderStats &stats, const std::vector<BlockPlan> &blocks) {
  for (const BlockPlan &b : blocks)
    for (const Item &it : b.items)
      if (it.sym >= 271) {
        uint32_t x = kDistTable.base[it.distSym] + it.distExtra;  // distance - 1
        stats.farLengthAdjust[(x + 1 >= 0x2000) + (x + 1 >= 0x40000)]++;
      }
}

}  // namespace

std::vector<uint8_t> LzEncoder::EncodeEntry(const uint8_t *data, size_t size, bool solid,
                                            const EncoderOptions &opt) {
  State &st = *state_;
  // Stats describe only this entry. A non-solid entry first drops all history and tables.
  stats_ = EncoderStats();
  if (!solid) st.ResetNonSolid();
  for (size_t i = 0; i < size; i++) {
    st.ring[st.ringPos] = data[i];
    st.ringPos = (st.ringPos + 1) & kMask;
  }
  // start is the absolute position of this entry's first byte in hist, so matches can reach into
  // earlier solid entries.
  size_t start = st.hist.size();
  st.hist.insert(st.hist.end(), data, data + size);
  size_t end = st.hist.size();
  const uint8_t *h = st.hist.data();

  std::vector<BlockPlan> blocks(1);
  uint32_t tokensInBlock = 0;
  // Opens a new block once the current one holds blockTokens items.
  auto addItem = [&](const Item &it) {
    if (opt.blockTokens != 0 && tokensInBlock >= opt.blockTokens) {
      blocks.emplace_back();
      tokensInBlock = 0;
    }
    blocks.back().items.push_back(it);
    tokensInBlock++;
  };

  struct Cand {
    uint32_t len = 0, dist = 0;
  };
  // Best candidate at p: recent distances (cheap to code) against the longest
  // chain match, then a length-2 match at a short distance.
  auto find = [&](size_t p) -> Cand {
    Cand best;
    // A candidate needs at least 2 bytes left; lengths are capped at 257, the longest any match
    // form codes.
    if (!opt.findMatches || p + 2 > end) return best;
    uint32_t maxLen = (uint32_t)std::min<size_t>(257, end - p);
    Cand rep;
    if (opt.useRecent)
      for (int k = 0; k < 4; k++) {
        uint32_t d = st.recent[k];
        // Skips empty slots and distances reaching before the first byte in hist.
        if (d == 0 || d > p || d > kWindow) continue;
        uint32_t l = st.MatchLength(p, p - d, maxLen);
        if (l >= 2 && l > rep.len) rep = Cand{l, d};
      }
    Cand main;
    if (maxLen >= 4) {
      // Chains of 4-byte hashes; a candidate is rejected by its first four
      // bytes and by the byte that would make it longer than the best.
      uint32_t first = State::Load32(h + p);
      int32_t cand = st.head[State::Hash4(h + p)];
      uint32_t chain = opt.maxChain;
      while (cand >= 0 && chain-- > 0) {
        size_t c = (size_t)cand;
        // Ends the walk on a link that does not point back into the window.
        if (c >= p) break;
        uint32_t d = (uint32_t)(p - c);
        if (d > kWindow) break;
        // Rejects a candidate whose first four bytes differ, or whose byte at the best length so
        // far differs, before running the full compare.
        if (State::Load32(h + c) == first && (main.len == 0 || h[c + main.len] == h[p + main.len])) {
          uint32_t l = st.MatchLength(p, c, maxLen);
          // The minimum length grows with the distance class, matching canLength.
          uint32_t minLen = 3 + (d >= 0x2000) + (d >= 0x40000);
          if (l >= minLen && l > main.len) {
            main = Cand{l, d};
            if (l >= 96 || l == maxLen) break;
          }
        }
        int32_t next = st.prev[c & kMask];
        // prev slots are reused modulo the window, so a link that does not go to an earlier
        // position is stale.
        if (next >= cand) break;
        cand = next;
      }
    }
    // The 3-byte fallback is limited to distances under 0x2000, where length 3 is still codable.
    if (main.len < 3 && maxLen >= 3) {
      int32_t c = st.head3[State::Hash3(h + p)];
      if (c >= 0 && (size_t)c < p && p - (size_t)c < 0x2000 && h[c] == h[p] && h[c + 1] == h[p + 1] &&
          h[c + 2] == h[p + 2])
        main = Cand{3, (uint32_t)(p - (size_t)c)};
    }
    // A recent-distance match wins unless the chain match is at least 2 longer; for example,
    // recent 5 beats main 6.
    if (rep.len >= 2 && rep.len + 1 >= main.len) return rep;
    if (main.len >= 3) return main;
    if (opt.useShort) {
      int32_t c = st.head2[State::Hash2(h + p)];
      if (c >= 0 && (size_t)c < p && p - (size_t)c <= 256 && h[c] == h[p] && h[c + 1] == h[p + 1])
        return Cand{2, (uint32_t)(p - (size_t)c)};
    }
    return best;
  };

  size_t p = start;
  size_t literalRun = 0;
  Cand pending;
  bool havePending = false;
  while (p < end) {
    // Indexes only positions before p, so every candidate found lies strictly earlier.
    st.InsertUpTo(p);
    Cand m = havePending ? pending : find(p);
    havePending = false;
    if (m.len >= 2 && opt.lazy && m.len < 32 && p + 1 < end) {
      st.InsertUpTo(p + 1);
      Cand m2 = find(p + 1);
      // Defers by one literal when p + 1 gains at least 2 bytes, or gains 1 at a distance no
      // larger. The saved candidate is reused without another search.
      if (m2.len > m.len + 1 || (m2.len > m.len && m2.dist <= m.dist)) {
        addItem(LiteralItem(h[p]));
        p++;
        pending = m2;
        havePending = true;
        continue;
      }
    }
    Item it;
    // If CodeMatch refuses the candidate, a literal is written instead.
    if (m.len >= 2 && st.CodeMatch(m.len, m.dist, Token::kAuto, opt, it)) {
      addItem(it);
      p += m.len;
      literalRun = 0;
    } else {
      addItem(LiteralItem(h[p]));
      p++;
      // Long runs without a match (already-compressed data): look at fewer
      // positions, neither searching nor indexing the ones passed over.
      if (++literalRun >= 256 && opt.findMatches) {
        // After 256 literals in a row, each step adds literalRun / 256 more literals, up to 16;
        // for example, a run of 512 adds 2. hashed jumps past them, so they are never indexed.
        size_t skip = std::min<size_t>(literalRun >> 8, 16);
        for (size_t i = 0; i < skip && p < end; i++) addItem(LiteralItem(h[p++]));
        st.hashed = std::max(st.hashed, p);
      }
    }
  }
  // Indexes the rest of the entry so a following solid entry can match into it.
  st.InsertUpTo(end);

  AddFarStats(stats_, blocks);
  // EncodeEntry creates no filter items, so an empty list is enough.
  static const std::vector<FilterRecordBytes> kNoFilters;
  EntryWriter writer(st, stats_, opt, kNoFilters);
  writer.Write(blocks, solid);
  return writer.Take();
}

std::vector<uint8_t> LzEncoder::EncodeTokens(const std::vector<Token> &tokens, bool solid,
                                             const EncoderOptions &opt, std::vector<uint8_t> *output,
                                             const std::vector<FilterRecordBytes> &filters) {
  State &st = *state_;
  stats_ = EncoderStats();
  if (!solid) st.ResetNonSolid();
  std::vector<uint8_t> out;
  std::vector<BlockPlan> blocks(1);
  uint32_t tokensInBlock = 0;
  for (const Token &t : tokens) {
    // A break starts a new block and does not count as a token.
    if (t.kind == Token::kBlockBreak) {
      blocks.emplace_back();
      tokensInBlock = 0;
      continue;
    }
    if (opt.blockTokens != 0 && tokensInBlock >= opt.blockTokens) {
      blocks.emplace_back();
      tokensInBlock = 0;
    }
    tokensInBlock++;
    if (t.kind == Token::kLiteral) {
      blocks.back().items.push_back(LiteralItem(t.literal));
      st.ring[st.ringPos] = t.literal;
      st.ringPos = (st.ringPos + 1) & kMask;
      out.push_back(t.literal);
    } else if (t.kind == Token::kFilter) {
      // A filter index outside the list makes the whole call return an empty stream; filter items
      // add no output bytes.
      if (t.index >= filters.size()) return {};
      Item it = LiteralItem(0);
      it.sym = 257;
      it.filter = t.index;
      blocks.back().items.push_back(it);
    } else {
      Item it;
      if (!st.CodeMatch(t.length, t.distance, t.force, opt, it)) return {};
      blocks.back().items.push_back(it);
      // Copies byte by byte so overlapping matches repeat bytes; for example, distance 1 and
      // length 4 after 'a' gives 'aaaa'. Distances beyond the written data read whatever the ring
      // holds: zeros at first, or bytes from earlier entries.
      for (uint32_t i = 0; i < t.length; i++) {
        uint8_t b = st.ring[(st.ringPos - t.distance) & kMask];
        st.ring[st.ringPos] = b;
        st.ringPos = (st.ringPos + 1) & kMask;
        out.push_back(b);
      }
    }
  }
  // The produced bytes join hist and are fully indexed, so a later solid EncodeEntry can match
  // into them.
  st.hist.insert(st.hist.end(), out.begin(), out.end());
  st.InsertUpTo(st.hist.size());
  AddFarStats(stats_, blocks);
  EntryWriter writer(st, stats_, opt, filters);
  writer.Write(blocks, solid);
  // *output is set only when every token was coded.
  if (output) *output = out;
  return writer.Take();
}

}  // namespace lzenc
