// Test encoder of the LZ streams of versions 29 and 36.
//
// Written from the format description, sharing nothing with the decoder. It
// finds matches (hash chains with lazy matching, recent-distance and short
// candidates) so that benchmarks decode realistic streams, and it can force
// every feature of the format so that round trips cover them: literal-only
// blocks, explicit matches of any length and distance class, each
// recent-distance code and the last-match repeat, short matches, the
// low-distance table and its repeat symbol, new tables mid-entry (kept lengths,
// every pre-code run code, the pre-code's own escapes), block ends that go on,
// both end-of-entry codes, and solid sequences that continue with inherited
// tables. Filter records are passed through as opaque bodies.
//
// An encoder object mirrors the decoder state a solid sequence carries from
// entry to entry: window contents and position, recent distances, last match,
// previous code lengths and tables, the low-distance state.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace lzenc {

enum class EndMode {
  kKeepTables,  // 256, 0, 0: a following solid entry goes on with these tables
  kNewTables,   // 256, 0, 1: a following solid entry begins with a block start
  kNone,        // no end code: the decoder stops at the expected size
};

struct EncoderOptions {
  bool findMatches = true;    // false: literals only
  uint32_t maxChain = 16;     // hash-chain candidates per position
  bool lazy = true;           // one-step lazy matching
  bool useRepeat = true;      // symbol 258 for a repeat of the last match
  bool useRecent = true;      // symbols 259..262
  bool useShort = true;       // symbols 263..270
  bool useLowRepeat = true;   // low-distance symbol 16
  uint32_t blockTokens = 1u << 16;  // new tables after this many tokens (0: never)
  bool keepLengths = true;    // later block starts send deltas to the previous lengths
  bool useRunCodes = true;    // pre-code symbols 16..19
  bool chainPreCode = false;  // pre-code with lengths 1, 2, 3, ... (reaches 15)
  EndMode end = EndMode::kKeepTables;
};

struct Token {
  enum Kind : uint8_t {
    kLiteral,
    kMatch,
    kFilter,      // symbol 257 with the record of filters[index]
    kBlockBreak,  // 256, 1 and a new block start here
  };
  // How a match is coded; kAuto picks the cheapest the options allow.
  enum Force : uint8_t { kAuto, kRepeatLast, kRecent, kShort, kLengthCode };
  Kind kind = kLiteral;
  Force force = kAuto;
  uint8_t literal = 0;
  uint32_t length = 0;
  uint32_t distance = 0;
  uint32_t index = 0;

  static Token Lit(uint8_t b) {
    Token t;
    t.literal = b;
    return t;
  }
  static Token Match(uint32_t length, uint32_t distance, Force force = kAuto) {
    Token t;
    t.kind = kMatch;
    t.length = length;
    t.distance = distance;
    t.force = force;
    return t;
  }
  static Token Break() {
    Token t;
    t.kind = kBlockBreak;
    return t;
  }
};

// One filter record: the flags' high bits (0x08..0x80) and the body; the
// encoder adds the length code and the framing.
struct FilterRecordBytes {
  uint8_t flags = 0;
  std::vector<uint8_t> body;
};

// What the last entry used, to prove that a test exercised a feature.
struct EncoderStats {
  uint64_t literals = 0;
  uint64_t lengthMatches = 0;
  uint64_t shortMatches = 0;
  uint64_t recentMatches[4] = {0, 0, 0, 0};
  uint64_t repeats = 0;
  uint64_t lowCoded = 0;      // low-distance symbols 0..15
  uint64_t lowRepeatCodes = 0;  // low-distance symbol 16
  uint64_t lowImplicit = 0;   // long distances whose low part was not coded
  uint64_t farLengthAdjust[3] = {0, 0, 0};  // length-code matches by distance class
  uint64_t filterRecords = 0;
  uint64_t blockStarts = 0;
  uint64_t blockContinues = 0;  // 256, 1
  uint64_t keptLengthStarts = 0;
  uint64_t preCodeRuns[4] = {0, 0, 0, 0};  // pre-code symbols 16..19
  uint64_t preCodeZeroEscapes = 0;  // pre-code lengths 15, Z > 0
  uint64_t preCodeFifteens = 0;     // pre-code lengths 15, 0
  uint64_t inheritedTableStarts = 0;  // solid entries without a block start
  uint32_t distanceCodesUsed[60] = {0};
  uint32_t lengthCodesUsed[28] = {0};
  uint32_t repeatLengthCodesUsed[28] = {0};
  uint32_t shortCodesUsed[8] = {0};
};

class LzEncoder {
 public:
  LzEncoder();
  ~LzEncoder();
  LzEncoder(const LzEncoder &) = delete;
  LzEncoder &operator=(const LzEncoder &) = delete;

  // Encodes one entry; solid continues the state of the previous entry.
  std::vector<uint8_t> EncodeEntry(const uint8_t *data, size_t size, bool solid,
                                   const EncoderOptions &options = EncoderOptions());
  std::vector<uint8_t> EncodeEntry(const std::vector<uint8_t> &data, bool solid,
                                   const EncoderOptions &options = EncoderOptions()) {
    return EncodeEntry(data.data(), data.size(), solid, options);
  }

  // Encodes an explicit token list. Returns an empty stream when a token
  // cannot be coded as asked. *output receives the bytes the decoder must
  // produce (matches copy from the window as the decoder keeps it).
  std::vector<uint8_t> EncodeTokens(const std::vector<Token> &tokens, bool solid,
                                    const EncoderOptions &options, std::vector<uint8_t> *output,
                                    const std::vector<FilterRecordBytes> &filters = {});

  const EncoderStats &Stats() const { return stats_; }

  struct State;

 private:
  std::unique_ptr<State> state_;
  EncoderStats stats_;
};

}  // namespace lzenc
