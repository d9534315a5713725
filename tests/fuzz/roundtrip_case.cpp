// The round-trip case: a generator driven by the input bytes, the test
// encoders, a byte-by-byte mirror of the window as the oracle, and the real
// decoder over the memory data channel (see roundtrip_case.h).
//
// Case kinds (by the first byte):
//   0 explicit LZ tokens          3 LZ and PPM blocks (flat LZ tables)
//   1 data through the finder     4 filter records of the standard filters
//   2 tokens and data, solid      5 tokens from just before the window end
// Matches only reach bytes of the current solid sequence (at most the
// window): what a real compressor sends. Every match kind is forced, and the
// coding state the encoder keeps (recent distances, the last match) is
// mirrored here, so that the choices are the input's and always codable.
#include "roundtrip_case.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "filterenc/filter_forward.h"
#include "filterenc/filter_programs.h"
#include "filterenc/filter_records.h"
#include "lzenc/lz_encoder.h"
#include "fresh_decoder.h"
#include "memory_packed_data_io.h"
#include "ppmenc/mixed_stream.h"
#include "unpack/decompressor.h"

using lzenc::EncoderOptions;
using lzenc::EndMode;
using lzenc::Token;
using Bytes = std::vector<uint8_t>;

namespace {

const uint32_t kWin = 0x400000, kWinMask = kWin - 1;
// Bounds of one case's output: 1 MB, and once it chooses to reach the
// window end, that much beyond it (at most one wrap and a half).
const uint64_t kCaseBytes = 1u << 20;
const uint64_t kMaxCaseBytes = 6u << 20;
const uint32_t kMaxEntries = 5;

// The input as a source of choices; past its end every choice is 0, which
// ends segments and entries.
class Choices {
 public:
  Choices(const uint8_t *d, size_t n) : d_(d), n_(n) {}
  bool Empty() const { return i_ >= n_; }
  uint32_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
  uint32_t Word() {
    uint32_t v = Byte();
    v |= Byte() << 8;
    v |= Byte() << 16;
    return v | Byte() << 24;
  }
  uint32_t Below(uint32_t k) {
    if (k <= 1) return 0;
    if (k <= 256) return Byte() % k;
    if (k <= 65536) return (Byte() | Byte() << 8) % k;
    return Word() % k;
  }
  bool Bit() { return Byte() & 1; }
  // 1 .. 2^(maxLog+1) - 1, on a logarithmic scale.
  uint32_t LogSize(uint32_t maxLog) {
    uint32_t e = Below(maxLog + 1);
    return (1u << e) + Below(1u << e);
  }

 private:
  const uint8_t *d_;
  size_t n_, i_ = 0;
};

// Bulk randomness for the contents of a segment, seeded by the input.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint32_t Next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (uint32_t)((z ^ (z >> 31)) >> 32);
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Literal bytes of a chosen alphabet and skew: uniform over 256 gives 8-bit
// codes (runs of bytes); uniform over 2^k one code length (literal groups);
// a few lengths near each other (pairs); a geometric skew gives codes up to
// 15 bits, beyond the quick table.
struct LiteralModel {
  uint8_t base = 0, stride = 1;
  uint32_t size = 256;
  uint32_t shape = 0;  // 0 uniform, 1 two sizes mixed, 2 geometric, 3 text

  static LiteralModel From(Choices &c) {
    LiteralModel m;
    uint32_t b = c.Byte();
    static const uint32_t sizes[8] = {256, 256, 64, 16, 128, 32, 200, 2};
    m.size = (b & 8) ? 1 + c.Byte() : sizes[b & 7];
    m.shape = (b >> 4) & 3;
    m.base = (uint8_t)c.Byte();
    m.stride = (uint8_t)(c.Byte() | 1);
    return m;
  }
  uint8_t Next(Rng &r) const {
    uint32_t i;
    switch (shape) {
      case 0: i = r.Below(size); break;
      case 1: i = r.Below(4) == 0 ? r.Below(size) : r.Below((size + 3) / 4); break;
      case 2: {
        uint32_t level = (uint32_t)__builtin_ctz(r.Next() | 0x80000000u);
        i = (level * 8 + r.Below(8)) % size;
        break;
      }
      default: {
        static const char kText[] = "the archive holds setup files; install them into the folder.\r\n";
        i = (uint32_t)(uint8_t)kText[r.Below(sizeof(kText) - 1)];
        return (uint8_t)i;
      }
    }
    return (uint8_t)(base + i * stride);
  }
};

// The window as the decoder keeps it, byte by byte, and the bytes the entry
// must produce. Positions restart at each non-solid entry; contents stay.
struct Mirror {
  Bytes ring = Bytes(kWin, 0);
  uint32_t pos = 0;
  uint64_t history = 0;  // bytes of the current solid sequence
  Bytes out;             // the current entry's expected output

  void StartSequence() {
    pos = 0;
    history = 0;
  }
  void Put(uint8_t b, bool toOutput = true) {
    ring[pos] = b;
    pos = (pos + 1) & kWinMask;
    history++;
    if (toOutput) out.push_back(b);
  }
  void Copy(uint32_t length, uint32_t distance, bool toOutput = true) {
    for (uint32_t i = 0; i < length; i++) Put(ring[(pos - distance) & kWinMask], toOutput);
  }
  uint32_t MaxDistance() const { return history < kWin ? (uint32_t)history : kWin; }
  uint32_t ToWindowEnd() const { return kWin - pos; }
};

// The coding state of the LZ encoder that the choices depend on: recent
// distances (`known` of them from the front are known here) and the last
// match. Data-mode entries leave both unknown until new matches set them.
struct LzMirror {
  uint32_t recent[4] = {0, 0, 0, 0};
  uint32_t known = 0;
  uint32_t lastLen = 0, lastDist = 0;
  bool lastKnown = false;

  void Reset() { *this = LzMirror(); }
  void Unknown() {
    known = 0;
    lastKnown = false;
  }
  void Push(uint32_t d) {
    recent[3] = recent[2], recent[2] = recent[1], recent[1] = recent[0], recent[0] = d;
    known = std::min(known + 1, 4u);
  }
};

// --- the decoder under test ---

struct DecoderUnderTest {
  PackedDataIO io;
  Decompressor *dec = nullptr;

  void StartCase() { FreshDecoder(dec, io); }

  // Decodes one entry; empty when it gave back exactly `expected`.
  std::string Entry(const Bytes &stream, const Bytes &expected, bool solid, uint32_t version, uint32_t chunk,
                    uint32_t vary) {
    BindMemoryPackedInput(io, stream.data(), stream.size(), chunk);
    memoryPackedSource.vary = vary;
    io.skipUnpackedCrc = 1;
    dec->expectedSize = (int64_t)expected.size();
    dec->Decompress(version, solid);
    const Bytes &got = memoryPackedSink;
    char text[160];
    if (io.unpackedWritten != (int64_t)expected.size() || got.size() != expected.size()) {
      snprintf(text, sizeof(text), "%lld bytes written, %zu expected", (long long)io.unpackedWritten,
               expected.size());
      return text;
    }
    if (got != expected) {
      size_t i = (size_t)(std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
      snprintf(text, sizeof(text), "byte %zu of %zu is %u, expected %u", i, expected.size(), got[i], expected[i]);
      return text;
    }
    return std::string();
  }
};

DecoderUnderTest &Decoder() {
  static DecoderUnderTest d;
  return d;
}

Mirror &WindowMirror() {
  static Mirror m;
  return m;
}

lzenc::LzEncoder &LzEncoderInstance() {
  static lzenc::LzEncoder e;
  return e;
}

// --- one case ---

class CaseRunner {
 public:
  CaseRunner(const uint8_t *data, size_t size) : c_(data, size), m_(WindowMirror()) {}

  RoundTripOutcome Run() {
    // Cases that wrap the window cost a hundred small ones: a few in 16.
    uint32_t head = c_.Byte();
    static const uint8_t kinds[16] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 0, 5};
    out_.kind = kinds[head & 15];
    version_ = (head & 0x80) ? 36 : 29;
    uint32_t channel = c_.Byte();
    static const uint32_t chunks[8] = {0, 1, 7, 64, 4096, 4093, 32768, 0};
    chunk_ = chunks[channel & 7];
    if (channel & 8) chunk_ = 1 + c_.Byte();
    vary_ = (channel & 0x30) && chunk_ > 1 ? 1 + c_.Byte() : 0;
    // The test switch that leaves literal pairs and 8-bit runs aside: the
    // literal groups then run on their own.
    singleLiterals_ = (channel & 0xC0) == 0xC0;
    m_.StartSequence();
    m_.out.clear();
    Decoder().StartCase();
    Decoder().dec->singleLiterals = singleLiterals_ ? 1 : 0;
    planner_.Reset();
    ppm_.reset(new PpmEncoder(nullptr));
    bool first = true;
    bool mustBreak = false;  // the last entry had no end code: the sequence ends
    while (out_.ok && !out_.skipped && out_.entries < kMaxEntries && total_ < budget_) {
      if (!first && c_.Empty()) break;
      // A record for a block of the next entry makes it solid.
      bool solid = !first && !mustBreak && (!carry_.coded.empty() || c_.Byte() % 4 != 0);
      first = false;
      if (!solid) StartSequence();
      mustBreak = false;
      Bytes stream;
      bool ok;
      switch (out_.kind) {
        case 0: ok = TokenEntry(solid, stream, mustBreak); break;
        case 1: ok = DataEntry(solid, stream, mustBreak); break;
        case 2: ok = c_.Bit() ? DataEntry(solid, stream, mustBreak) : TokenEntry(solid, stream, mustBreak); break;
        case 3: ok = MixedEntry(solid, stream); break;
        case 4: ok = FilterEntry(solid, stream); break;
        default: ok = TokenEntry(solid, stream, mustBreak, out_.entries == 0); break;
      }
      if (!ok) {
        if (out_.ok) out_.skipped = true;
        break;
      }
      out_.entries++;
      out_.bytes += m_.out.size();
      out_.packedBytes += stream.size();
      blocksInEntry_ = 0;
      std::string diff = Decoder().Entry(stream, m_.out, solid, version_, chunk_, vary_);
      if (!diff.empty()) {
        char text[96];
        snprintf(text, sizeof(text), "case kind %u, entry %u (%s, version %u, chunk %u%s): ", out_.kind,
                 out_.entries, solid ? "solid" : "new", version_, chunk_, vary_ ? " varying" : "");
        out_.ok = false;
        out_.what = text + diff;
      }
      m_.out.clear();
    }
    return out_;
  }

 private:
  void StartSequence() {
    carry_ = Carried();
    m_.StartSequence();
    lz_.Reset();
    planner_.Reset();
    ppm_->escapeChar = 2;
    ppmModel_ = false;
    lzTablesKept_ = false;
  }

  void Add(uint64_t n) { total_ += n; }
  // Blocks of a few tokens cost a table each: such entries stay small.
  bool Room(uint64_t n) const {
    return total_ + n <= budget_ && (!smallBlocks_ || m_.out.size() + n <= 65536);
  }

  // --- LZ tokens, mirrored ---

  void Lit(uint8_t b) {
    tokens_.push_back(Token::Lit(b));
    m_.Put(b);
    Add(1);
  }
  // Window bytes that the output does not show as they are (a filtered block).
  void WindowLit(uint8_t b) {
    tokens_.push_back(Token::Lit(b));
    m_.Put(b, false);
    Add(1);
  }
  // A filter record among the tokens; the encoder frames it.
  void PushRecord(const filterenc::EncodedRecord &rec) {
    Token t;
    t.kind = Token::kFilter;
    t.index = (uint32_t)records_.size();
    tokens_.push_back(t);
    lzenc::FilterRecordBytes rb;
    rb.flags = rec.flags;
    rb.body = rec.body;
    records_.push_back(rb);
  }
  void Emit(uint32_t length, uint32_t distance, Token::Force force) {
    tokens_.push_back(Token::Match(length, distance, force));
    m_.Copy(length, distance);
    Add(length);
  }
  // A length-code match; the length is brought into the range of the
  // distance's class (3..258 plus 1 from 0x2000, plus 2 from 0x40000).
  bool LengthMatch(uint32_t length, uint32_t distance) {
    if (distance == 0 || distance > m_.MaxDistance()) return false;
    uint32_t adj = (distance >= 0x2000) + (distance >= 0x40000);
    length = std::max(length, 3 + adj);
    length = std::min(length, 258 + adj);
    Emit(length, distance, Token::kLengthCode);
    lz_.Push(distance);
    lz_.lastLen = length, lz_.lastDist = distance, lz_.lastKnown = true;
    return true;
  }
  bool ShortMatch(uint32_t distance) {
    if (distance == 0 || distance > 256 || distance > m_.MaxDistance()) return false;
    Emit(2, distance, Token::kShort);
    lz_.Push(distance);
    lz_.lastLen = 2, lz_.lastDist = distance, lz_.lastKnown = true;
    return true;
  }
  bool RecentMatch(uint32_t k, uint32_t length) {
    if (k >= lz_.known) return false;
    uint32_t d = lz_.recent[k];
    if (d == 0 || d > m_.MaxDistance()) return false;
    // A distance held twice is coded (and moved) by its first place.
    for (uint32_t i = 0; i < k; i++)
      if (lz_.recent[i] == d) k = i;
    length = std::max(2u, std::min(length, 257u));
    Emit(length, d, Token::kRecent);
    for (uint32_t i = k; i > 0; i--) lz_.recent[i] = lz_.recent[i - 1];
    lz_.recent[0] = d;
    lz_.lastLen = length, lz_.lastDist = d, lz_.lastKnown = true;
    return true;
  }
  bool Repeat() {
    if (!lz_.lastKnown || lz_.lastLen == 0 || lz_.lastDist > m_.MaxDistance()) return false;
    Emit(lz_.lastLen, lz_.lastDist, Token::kRepeatLast);
    return true;
  }

  // A distance of a class: 0 near (< 0x2000), 1 middle, 2 far (0x40000 on),
  // 3 small (up to 16), 4 edges of the classes and codes.
  uint32_t Distance(Rng &r, uint32_t cls) {
    uint32_t most = m_.MaxDistance();
    if (most == 0) return 0;
    uint32_t lo = 1, hi = most;
    switch (cls) {
      case 0: hi = std::min(most, 0x1FFFu); break;
      case 1: lo = 0x2000, hi = std::min(most, 0x3FFFFu); break;
      case 2: lo = 0x40000; break;
      case 3: hi = std::min(most, 16u); break;
      default: {
        static const uint32_t edges[] = {1,      2,       3,       4,       5,       8,       9,      16,
                                         17,     32,      33,      34,      256,     257,     0x1FFF, 0x2000,
                                         0x2001, 0x3FFFF, 0x40000, 0x40001, 0xFFFFF, 0x100000, kWin - 1, kWin};
        uint32_t d = edges[r.Below(sizeof(edges) / sizeof(edges[0]))];
        return d <= most ? d : most;
      }
    }
    if (lo > hi) return r.Below(most) + 1;
    // Mostly short distances within the class, some anywhere in it.
    uint32_t span = hi - lo + 1;
    if (r.Below(2)) span = std::min(span, 1u + (r.Next() >> (r.Below(24) + 8)));
    return lo + r.Below(span);
  }

  uint32_t Length(Rng &r, uint32_t shape) {
    switch (shape & 3) {
      case 0: return 3 + r.Below(8);
      case 1: return 3 + r.Below(40);
      case 2: return 2 + r.Below(259);
      default: return r.Below(2) ? 258 + r.Below(3) : 3 + r.Below(20);
    }
  }

  // One match of the kinds allowed by `kinds` (bit 0 repeat, 1 recent, 2
  // short, 3 near, 4 middle, 5 far, 6 long distances sharing their low four
  // bits with the last one, 7 small distances); false when none could be coded.
  bool SomeMatch(Rng &r, uint32_t kinds, uint32_t lengthShape) {
    if (kinds == 0) kinds = 0xFF;
    for (int tries = 0; tries < 4; tries++) {
      uint32_t k = r.Below(8);
      if (!(kinds >> k & 1)) continue;
      uint32_t len = Length(r, lengthShape);
      switch (k) {
        case 0: if (Repeat()) return true; break;
        case 1: if (RecentMatch(r.Below(4), len)) return true; break;
        case 2: if (ShortMatch(1 + r.Below(r.Below(2) ? 16 : 256))) return true; break;
        case 3: case 4: case 5:
          if (LengthMatch(len, Distance(r, k - 3))) return true;
          break;
        case 6: {
          // Distance codes 10 and up send the low four bits apart; a run
          // of 16 with the same low bits is what the repeat symbol codes.
          uint32_t most = m_.MaxDistance();
          if (most < 64) break;
          uint32_t low = (lz_.lastDist - 1) & 15;
          uint32_t d = (32 + r.Below(most - 48)) & ~15u;
          if (LengthMatch(len, d + low + 1)) return true;
          break;
        }
        default:
          if (LengthMatch(len, Distance(r, 3))) return true;
          break;
      }
    }
    return false;
  }

  // Matches of `period` (or literals first where there is less history)
  // until `count` bytes are out: cheap long outputs.
  void Fill(uint32_t count, uint32_t period, Rng &r) {
    if (period == 0) period = 1;
    while (m_.MaxDistance() < period && count > 0) Lit((uint8_t)r.Next()), count--;
    uint32_t adj = (period >= 0x2000) + (period >= 0x40000);
    while (count >= 3 + adj) {
      // The longest matches, the last two split so that none is too short.
      uint32_t n = count <= 258 + adj ? count : std::min(258 + adj, count - 3 - adj);
      LengthMatch(n, period);
      count -= n;
    }
    while (count > 0) Lit((uint8_t)r.Next()), count--;
  }

  // Bytes up to `before` bytes ahead of the window end (mod the window); the
  // case may then go that far.
  uint32_t BytesTo(uint32_t before) {
    uint32_t n = (kWin - before - m_.pos) & kWinMask;
    budget_ = std::max(budget_, std::min(kMaxCaseBytes, total_ + n + kCaseBytes));
    return n;
  }

  EncoderOptions LzOptions(bool last, bool &noEnd) {
    EncoderOptions o;
    uint32_t a = c_.Byte(), b = c_.Byte();
    o.blockTokens = (a & 3) == 0 ? 1u << 16 : (a & 3) == 1 ? 0 : c_.LogSize(12);
    smallBlocks_ = o.blockTokens != 0 && o.blockTokens < 256;
    o.keepLengths = !(a & 4);
    o.useRunCodes = !(a & 8);
    o.chainPreCode = (a & 16) != 0;
    o.useLowRepeat = !(a & 32);
    o.findMatches = !(b & 1);
    o.maxChain = 1 + ((b >> 1) & 31);
    o.lazy = !(b & 64);
    o.useRepeat = !(b & 128);
    uint32_t e = c_.Byte();
    o.useRecent = !(e & 1);
    o.useShort = !(e & 2);
    o.end = (e & 12) == 4 ? EndMode::kNewTables : EndMode::kKeepTables;
    // Without an end code the decoder runs on past the data: only where no
    // entry follows in the sequence.
    noEnd = last && (e & 12) == 12;
    if (noEnd) o.end = EndMode::kNone;
    return o;
  }

  // The entry of the tokens so far (and `records`); false when the encoder
  // refused one.
  bool EncodeTokens(bool solid, const EncoderOptions &opt, Bytes &stream, Bytes *window,
                    const std::vector<lzenc::FilterRecordBytes> &records = {}) {
    stream = LzEncoderInstance().EncodeTokens(tokens_, solid, opt, window, records);
    // An entry without tokens may have no bits at all (no end code).
    if (stream.empty() && !tokens_.empty()) {
      out_.what = "the LZ encoder refused a token";
      return false;
    }
    return true;
  }

  // An entry of explicit tokens.
  bool TokenEntry(bool solid, Bytes &stream, bool &noEnd, bool startNearEnd = false) {
    tokens_.clear();
    EncoderOptions opt = LzOptions(c_.Byte() & 1, noEnd);
    if (startNearEnd) {
      Rng r(c_.Word());
      uint32_t before = (c_.Byte() & 1) ? c_.Below(1200) : c_.Below(70000);
      Fill(BytesTo(before), 1 + c_.Below(c_.Bit() ? 300 : 8191), r);
    }
    for (uint32_t segments = 0; segments < 64; segments++) {
      uint32_t s = c_.Byte() % 9;
      if (s == 0 || !Room(300)) break;
      TokenSegment(s);
    }
    Bytes window;
    if (!EncodeTokens(solid, opt, stream, &window)) return false;
    if (window != m_.out) {
      // The encoder and the mirror disagree on the output: a tool fault.
      out_.what = "the LZ encoder's output differs from the window mirror";
      out_.ok = false;
      return false;
    }
    return true;
  }

  void TokenSegment(uint32_t s) {
    Rng r(c_.Word());
    switch (s) {
      case 1: {  // literals
        LiteralModel lit = LiteralModel::From(c_);
        for (uint32_t n = c_.LogSize(15); n > 0 && Room(1); n--) Lit(lit.Next(r));
        break;
      }
      case 2: case 3: {  // literals and matches
        LiteralModel lit = LiteralModel::From(c_);
        uint32_t n = c_.LogSize(13), share = c_.Byte(), kinds = c_.Byte(), shape = c_.Byte();
        for (; n > 0 && Room(300); n--) {
          if (r.Below(256) < share && SomeMatch(r, kinds, shape)) continue;
          Lit(lit.Next(r));
        }
        break;
      }
      case 4: {  // one match, every parameter chosen
        uint32_t k = c_.Byte() % 5, len = 2 + c_.Below(259);
        uint32_t cls = c_.Byte() % 5;
        bool done = k == 0   ? Repeat()
                    : k == 1 ? RecentMatch(c_.Byte() % 4, len)
                    : k == 2 ? ShortMatch(1 + c_.Byte())
                             : LengthMatch(len, Distance(r, cls));
        if (!done) Lit((uint8_t)c_.Byte());
        break;
      }
      case 5:
        tokens_.push_back(Token::Break());
        break;
      case 6: {  // fill: a stretch of output, or up to a distance before the window end
        uint32_t how = c_.Byte();
        uint32_t period = 1 + ((how & 2) ? c_.Below(16) : c_.Below(8191));
        uint32_t count = (how & 15) == 1 ? BytesTo((how & 16) ? c_.Below(600) : c_.Below(70000)) : c_.LogSize(16);
        if (!Room(count)) break;
        Fill(count, period, r);
        break;
      }
      case 7: {  // distances far back, low parts repeated
        uint32_t n = 1 + c_.Below(48), shape = c_.Byte();
        for (; n > 0; n--) SomeMatch(r, (shape & 1) ? 0x70 : 0x60, shape >> 1);
        break;
      }
      default: {  // the cheap codes: recent distances, repeats, short matches
        uint32_t n = 1 + c_.Below(48), shape = c_.Byte();
        for (; n > 0; n--)
          if (!SomeMatch(r, 0x07, shape)) Lit((uint8_t)r.Next());
        break;
      }
    }
  }

  // An entry of data that the encoder's match finder codes.
  bool DataEntry(bool solid, Bytes &stream, bool &noEnd) {
    EncoderOptions opt = LzOptions(c_.Byte() & 1, noEnd);
    for (uint32_t segments = 0; segments < 32; segments++) {
      uint32_t s = c_.Byte() % 6;
      if (s == 0 || !Room(300)) break;
      Rng r(c_.Word());
      switch (s) {
        case 1: {
          LiteralModel lit = LiteralModel::From(c_);
          for (uint32_t n = c_.LogSize(15); n > 0 && Room(1); n--) m_.Put(lit.Next(r)), Add(1);
          break;
        }
        case 2: {  // pieces of earlier data, near or far
          uint32_t n = c_.LogSize(9), cls = c_.Byte();
          for (; n > 0 && Room(300); n--) {
            uint32_t d = Distance(r, cls % 5);
            if (d == 0) {
              m_.Put((uint8_t)r.Next()), Add(1);
              continue;
            }
            uint32_t len = Length(r, cls >> 3);
            m_.Copy(len, d), Add(len);
            m_.Put((uint8_t)r.Next()), Add(1);
          }
          break;
        }
        case 3: {  // a long repeat from far back
          uint32_t d = Distance(r, c_.Byte() % 5), len = c_.LogSize(16);
          if (d == 0 || !Room(len)) break;
          m_.Copy(len, d), Add(len);
          break;
        }
        case 4: {  // a periodic stretch, or one up to a distance before the window end
          uint32_t how = c_.Byte();
          uint32_t period = 1 + c_.Below((how & 2) ? 16 : 4096);
          uint32_t count = (how & 15) == 1 ? BytesTo(c_.Below(70000)) : c_.LogSize(16);
          if (!Room(count)) break;
          uint32_t i = 0;
          for (; i < count && m_.MaxDistance() < period; i++) m_.Put((uint8_t)r.Next());
          m_.Copy(count - i, period);
          Add(count);
          break;
        }
        default: {  // text
          LiteralModel lit;
          lit.shape = 3;
          for (uint32_t n = c_.LogSize(14); n > 0 && Room(1); n--) m_.Put(lit.Next(r)), Add(1);
          break;
        }
      }
    }
    stream = LzEncoderInstance().EncodeEntry(m_.out, solid, opt);
    lz_.Unknown();
    return true;
  }

  // --- LZ and PPM blocks in one entry ---

  bool MixedEntry(bool solid, Bytes &stream) {
    smallBlocks_ = false;
    MixedStreamWriter w(ppm_.get());
    // 0: before any block, 1: LZ, 2: PPM. After an end code that kept the
    // tables a solid entry goes on with them: the decoder reads no block start.
    int in = solid && lzTablesKept_ ? 1 : 0;
    bool ok = true;
    auto endBlock = [&]() {
      if (in == 1) w.LzEndBlock();
      if (in == 2) ok = ok && ppm_->EndBlock();
    };
    auto literal = [&](uint8_t b) {
      if (in == 2) ok = ok && ppm_->Literal(b);
      else w.LzLiteral(b);
    };
    auto startLz = [&]() {
      endBlock();
      w.LzBlockStart();
      in = 1;
    };
    auto startPpm = [&]() {
      endBlock();
      static const int32_t orders[] = {2, 3, 4, 5, 6, 8, 12, 16, 19, 22, 31, 40, 64};
      bool fresh = !ppmModel_ || c_.Bit();
      int32_t order = orders[c_.Byte() % (sizeof(orders) / sizeof(orders[0]))];
      uint32_t mb = (c_.Byte() & 7) == 0 ? 2 + c_.Below(7) : 1;
      int32_t escape = (c_.Byte() & 3) == 0 ? (int32_t)c_.Byte() : -1;
      ok = ok && w.PpmBlockStart(fresh, order, mb, escape);
      ppmModel_ = true;
      in = 2;
    };
    for (uint32_t segments = 0; segments < 48 && ok; segments++) {
      uint32_t s = c_.Byte() % 9;
      if (s == 0 || !Room(300)) break;
      if (in == 0) (s & 1) ? startPpm() : startLz();
      Rng r(c_.Word());
      switch (s) {
        case 1: startLz(); break;
        case 2: startPpm(); break;
        case 3: case 4: {  // literals; PPM blocks see their escape byte among them
          LiteralModel lit = LiteralModel::From(c_);
          // Random bytes fill a 1 MB model after some 50,000: it restarts.
          uint32_t n = c_.LogSize(in == 2 && (c_.Byte() & 3) == 0 ? 17 : 12);
          for (; n > 0 && ok && Room(1); n--) {
            uint8_t b = r.Below(64) == 0 ? (uint8_t)ppm_->escapeChar : lit.Next(r);
            literal(b);
            m_.Put(b), Add(1);
          }
          break;
        }
        case 5: {  // matches
          uint32_t n = 1 + c_.Below(16);
          for (; n > 0 && ok; n--) {
            uint32_t most = m_.MaxDistance();
            if (in == 1) {
              uint32_t d = 1 + r.Below(std::min(most, 8191u)), len = 3 + r.Below(253);
              if (most == 0) break;
              ok = w.LzMatch(len, d);
              m_.Copy(len, d), Add(len);
            } else {
              if (most < 2) break;
              uint32_t d = 2 + (r.Below(2) ? r.Below(std::min(most - 1, 64u)) : r.Below(most - 1));
              uint32_t wraps = r.Below(4) == 0 ? r.Below(4) : 0;
              uint32_t len = 32 + r.Below(256);
              ok = ppm_->Match(d + wraps * kWin <= 16777217u ? d + wraps * kWin : d, len);
              m_.Copy(len, d), Add(len);
            }
          }
          break;
        }
        case 6: {  // PPM runs and unused escape codes (the escape byte itself)
          if (in != 2) break;
          uint32_t n = 1 + c_.Below(8);
          for (; n > 0 && ok; n--) {
            if (m_.MaxDistance() > 0 && r.Below(2)) {
              uint32_t len = 4 + r.Below(256);
              ok = ppm_->Run(len);
              m_.Copy(len, 1), Add(len);
            } else {
              ok = ppm_->EscapeCode((uint8_t)(6 + r.Below(250)));
              m_.Put((uint8_t)ppm_->escapeChar), Add(1);
            }
          }
          break;
        }
        case 8: {  // long matches: a stretch, or up to a distance before the window end
          uint32_t how = c_.Byte();
          uint32_t count = (how & 7) == 1 ? BytesTo(c_.Below(3000)) : c_.LogSize(16);
          if (!Room(count) || m_.MaxDistance() < 2) break;
          uint32_t d = 2 + c_.Below(std::min(m_.MaxDistance() - 1, 8000u));
          const uint32_t least = in == 1 ? 3 : 32, most = in == 1 ? 255 : 287;
          while (count >= least && ok) {
            uint32_t len = std::min(count, most);
            if (count - len > 0 && count - len < least) len = count - least;  // no short rest
            ok = in == 1 ? w.LzMatch(len, d) : ppm_->Match(d, len);
            m_.Copy(len, d), Add(len);
            count -= len;
          }
          for (; count > 0 && ok; count--) {
            uint8_t b = (uint8_t)r.Next();
            literal(b);
            m_.Put(b), Add(1);
          }
          break;
        }
        default: {  // a filter record in either block kind
          FilteredBlock(
              r,
              [&](const filterenc::EncodedRecord &rec, int form) {
                Bytes framed = filterenc::FrameFilterRecord(rec, form);
                if (in == 2) ok = ok && ppm_->FilterRecord(framed);
                else w.LzFilterRecord(framed);
              },
              literal);
          break;
        }
      }
    }
    if (in == 0) {
      w.LzBlockStart();
      in = 1;
    }
    if (in == 2) {
      ok = ok && ppm_->EndEntry();
      lzTablesKept_ = false;
    } else {
      lzTablesKept_ = c_.Bit();
      w.LzEndEntry(!lzTablesKept_);
    }
    stream = w.Take();
    if (!ok) out_.what = "the PPM encoder refused a symbol";
    return ok;
  }

  // --- filter records ---

  struct Filter {
    int kind;
    uint32_t r0 = 0, r1 = 0;
  };
  // A standard filter and its parameters: RGB a line width of 2 ...
  // rgbUnits + 1 pixels and its R1 (0 ... 2), audio and delta a channel count.
  Filter ChooseFilter(uint32_t rgbUnits, uint32_t audioChannels, uint32_t deltaChannels) {
    Filter f;
    f.kind = 1 + (int)(c_.Byte() % 7);
    if (f.kind == 4) {
      f.r0 = 3 * (1 + c_.Below(rgbUnits)) + 3;
      f.r1 = c_.Below(3);
    } else if (f.kind == 5 || f.kind == 6) {
      f.r0 = 1 + c_.Below(f.kind == 5 ? audioChannels : deltaChannels);
    }
    return f;
  }

  // A record, plain bytes between it and its block, and the block's
  // forward-filtered bytes: `record` sends the framed record, `window` one
  // byte that goes to the window as it is.
  template <typename RecordFn, typename ByteFn>
  void FilteredBlock(Rng &r, RecordFn record, ByteFn window) {
    // `last` is the filter that runs last and gives the output; some blocks
    // have a second record on the same block that runs first, over the
    // window bytes (a chain: its output is what `last` reads).
    Filter last = ChooseFilter(64, 8, 32);
    bool chained = c_.Byte() % 4 == 0;
    Filter first = chained ? ChooseFilter(64, 8, 32) : Filter();
    // Mostly small blocks, some up to what the filters take.
    uint32_t size = (c_.Byte() & 15) == 0 ? c_.LogSize(17) : c_.LogSize(last.kind == 3 ? 12 : 14);
    uint32_t lead = c_.Bit() ? 0 : c_.LogSize(9) - 1;
    if (!Room(size * 4 + lead)) return;
    Bytes original(size);
    LiteralModel lit = LiteralModel::From(c_);
    for (uint32_t i = 0; i < size; i++) {
      original[i] = lit.Next(r);
      if (r.Below(6) == 0) original[i] = 0xE8 + (uint8_t)r.Below(2);
      if (r.Below(9) == 0) original[i] = 2;
    }
    uint32_t position = (uint32_t)(m_.out.size() + lead);
    Bytes middle = filterenc::ForwardStandard(last.kind, original, last.r0, last.r1, position);
    Bytes coded = chained ? filterenc::ForwardStandard(first.kind, middle, first.r0, first.r1, position) : middle;
    // Each filter takes blocks below its limit (the moving ones half the
    // work area); a compressor sends no larger ones.
    auto fits = [](int kind, size_t n) { return n < (kind <= 3 ? kVmWorkAreaSize : kVmWorkAreaSize / 2); };
    if (!fits(last.kind, middle.size()) || (chained && !fits(first.kind, coded.size()))) return;
    // 0: a new slot for the kind; 1: all filters reset first, which drops
    // the applications still waiting: only before the entry's first block
    // (an entry's blocks are all done by its end).
    auto apply = [&](const Filter &f, uint32_t length) {
      uint32_t slot = c_.Byte() % 16;
      if (slot == 1 && blocksInEntry_ > 0) slot = 2;
      blocksInEntry_++;
      filterenc::EncodedRecord rec = slot == 1 ? planner_.ResetAndApply(f.kind, lead, length, f.r0, f.r1)
                                               : planner_.Apply(f.kind, lead, length, f.r0, f.r1, slot == 0);
      record(rec, (int)(c_.Byte() % 3));
    };
    if (chained) apply(first, (uint32_t)coded.size());
    apply(last, (uint32_t)middle.size());
    for (uint32_t i = 0; i < lead; i++) {
      uint8_t b = lit.Next(r);
      window(b);
      m_.Put(b);
    }
    for (uint8_t b : coded) window(b), m_.Put(b, false);
    m_.out.insert(m_.out.end(), original.begin(), original.end());
    Add(lead + coded.size());
  }

  bool FilterEntry(bool solid, Bytes &stream) {
    tokens_.clear();
    records_.clear();
    bool noEnd = false;
    EncoderOptions opt = LzOptions(false, noEnd);
    // The block whose record the last entry sent comes first.
    for (uint8_t b : carry_.coded) tokens_.push_back(Token::Lit(b)), m_.Put(b, false);
    m_.out.insert(m_.out.end(), carry_.original.begin(), carry_.original.end());
    Add(carry_.coded.size());
    if (!carry_.coded.empty()) blocksInEntry_ = 1;  // no reset may drop it
    carry_ = Carried();
    for (uint32_t segments = 0; segments < 24; segments++) {
      uint32_t s = c_.Byte() % 6;
      if (s == 0 || !Room(300)) break;
      Rng r(c_.Word());
      switch (s) {
        case 1: {  // plain bytes, literals and matches
          LiteralModel lit = LiteralModel::From(c_);
          uint32_t n = c_.LogSize(11), share = c_.Byte();
          for (; n > 0; n--)
            if (!(r.Below(256) < share && SomeMatch(r, 0, 1))) Lit(lit.Next(r));
          break;
        }
        case 2: case 3:
          FilteredBlock(r, [&](const filterenc::EncodedRecord &rec, int) { PushRecord(rec); },
                        [&](uint8_t b) { tokens_.push_back(Token::Lit(b)); });
          break;
        case 4: {  // a run, or one up to a distance before the window end
          uint32_t how = c_.Byte();
          uint32_t count = (how & 7) == 1 ? BytesTo(c_.Below(5000)) : c_.LogSize(14);
          if (Room(count)) Fill(count, 1 + c_.Below(64), r);
          break;
        }
        default:
          tokens_.push_back(Token::Break());
          break;
      }
    }
    if (c_.Byte() % 4 == 1) {
      // A record at the entry's end for a block that the next entry (solid)
      // begins with; its output position there is 0.
      Rng r(c_.Word());
      Filter f = ChooseFilter(16, 8, 8);
      LiteralModel lit = LiteralModel::From(c_);
      Bytes original(c_.LogSize(12));
      for (uint8_t &b : original) b = r.Below(8) == 0 ? 0xE8 : lit.Next(r);
      carry_.coded = filterenc::ForwardStandard(f.kind, original, f.r0, f.r1, 0);
      carry_.original = original;
      PushRecord(planner_.Apply(f.kind, 0, (uint32_t)carry_.coded.size(), f.r0, f.r1));
    }
    Bytes window;
    return EncodeTokens(solid, opt, stream, &window, records_);
  }

  Choices c_;
  Mirror &m_;
  LzMirror lz_;
  RoundTripOutcome out_;
  uint32_t version_ = 29, chunk_ = 0, vary_ = 0;
  bool singleLiterals_ = false;
  uint32_t blocksInEntry_ = 0;  // filtered blocks so far in the entry
  struct Carried {
    Bytes coded, original;  // a block of the next entry, its record sent
  } carry_;
  uint64_t total_ = 0, budget_ = kCaseBytes;
  std::vector<Token> tokens_;
  std::vector<lzenc::FilterRecordBytes> records_;
  filterenc::FilterRecordPlanner planner_;
  std::unique_ptr<PpmEncoder> ppm_;
  bool smallBlocks_ = false;
  bool ppmModel_ = false;      // both sides hold a model of this sequence
  bool lzTablesKept_ = false;  // the last entry ended in LZ with its tables kept
};

}  // namespace

RoundTripOutcome RunRoundTripCase(const uint8_t *data, size_t size) {
  CaseRunner runner(data, size);
  return runner.Run();
}
