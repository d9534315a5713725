// Forward standard filters for the test encoder. Each is the exact inverse of
// the decoder's transform for the parameters the header names; the scan
// order (which bytes are opcodes, which bundles are looked at, the order in
// which planes are stored) follows the decoder's format exactly.
#include "filterenc/filter_forward.h"

#include <stdlib.h>

namespace filterenc {
namespace {

// Reads four bytes as a little-endian 32-bit value; Store32 writes them back in the same order.
uint32_t Load32(const uint8_t *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Store32(uint8_t *p, uint32_t v) {
  for (int k = 0; k < 4; k++)
    p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// What the decoder makes of a stored operand `e` at offset `o`.
uint32_t X86Decoded(uint32_t e, uint32_t o) {
  // A negative e becomes e + 0x1000000 if e + o is no longer negative; an e below 0x1000000
  // becomes e - o; any other e is returned unchanged.
  if (static_cast<int32_t>(e) < 0)
    return static_cast<int32_t>(e + o) >= 0 ? e + 0x1000000u : e;
  if (e < 0x1000000u)
    return e - o;
  return e;
}

// Bits of a 128-bit bundle, little-endian, bit 0 = lowest bit of byte 0.
uint32_t BundleBits(const uint8_t *b, uint32_t pos, uint32_t count) {
  // Gathers count bits starting at bit pos; for example pos 5 and count 4 take bits 5 to 7 of byte
  // 0 and bit 0 of byte 1.
  uint32_t v = 0;
  for (uint32_t k = 0; k < count; k++)
    v |= ((b[(pos + k) >> 3] >> ((pos + k) & 7)) & 1u) << k;
  return v;
}

void SetBundleBits(uint8_t *b, uint32_t pos, uint32_t count, uint32_t v) {
  // Clears and then sets each target bit one at a time, leaving the other bits of the bundle
  // untouched.
  for (uint32_t k = 0; k < count; k++) {
    uint32_t bit = pos + k;
    b[bit >> 3] = static_cast<uint8_t>((b[bit >> 3] & ~(1u << (bit & 7))) |
                                       (((v >> k) & 1u) << (bit & 7)));
  }
}

int Abs(int v) { return v < 0 ? -v : v; }

}  // namespace

void ForwardX86(uint8_t *data, uint32_t size, uint32_t position, bool jumpsToo) {
  // Buffers shorter than 4 bytes, or of 0x3C000 bytes or more, are left unchanged.
  if (size < 4 || size >= 0x3C000)
    return;
  // Stops at size - 4, so every operand it reads lies inside the buffer.
  for (uint32_t i = 0; i < size - 4;) {
    uint8_t b = data[i++];
    if (b != 0xE8 && !(jumpsToo && b == 0xE9))
      continue;
    // o is the operand's offset in the whole stream, just after the opcode byte.
    uint32_t o = position + i;
    uint32_t r = Load32(data + i);
    const uint32_t candidates[3] = {r + o, r - 0x1000000u, r};
    bool done = false;
    // Keeps the first candidate that decodes back to r. For r = 0x500 and o = 0x100, r + o = 0x600
    // decodes to 0x500 and is stored; for r = 0x1000010, only the third candidate, r itself,
    // decodes back.
    for (int k = 0; k < 3 && !done; k++) {
      if (X86Decoded(candidates[k], o) == r) {
        Store32(data + i, candidates[k]);
        done = true;
      }
    }
    if (!done)
      abort();  // only possible for positions beyond 2 GB
    // Skips the four operand bytes so they are never read as opcodes.
    i += 4;
  }
}

void ForwardIa64(uint8_t *data, uint32_t size, uint32_t position) {
  static const uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  if (size <= 21 || size >= 0x3C000)
    return;
  // Numbers the 16-byte bundles from the stream position and counts up by one per bundle.
  uint32_t bundleNumber = position >> 4;
  for (uint32_t j = 0; j < size - 21; j += 16, bundleNumber++) {
    uint8_t *bundle = data + j;
    // Bundles whose low five bits are below 16 are skipped; otherwise kMasks[t - 16] has one bit
    // per slot to process.
    uint32_t t = bundle[0] & 0x1F;
    if (t < 16)
      continue;
    for (uint32_t slot = 0; slot < 3; slot++) {
      if ((kMasks[t - 16] >> slot & 1) == 0)
        continue;
      // Slot fields start at bit 18 + 41 * slot; if the 4 bits at p + 24 equal 5, the 20-bit field
      // at p gets bundleNumber added, modulo 2^20.
      uint32_t p = 18 + 41 * slot;
      if (BundleBits(bundle, p + 24, 4) != 5)
        continue;
      SetBundleBits(bundle, p, 20, (BundleBits(bundle, p, 20) + bundleNumber) & 0xFFFFF);
    }
  }
}

std::vector<uint8_t> ForwardRgb(const uint8_t *data, uint32_t size, uint32_t rowBytes,
                                uint32_t greenStart) {
  // A row length that is a multiple of 3 keeps t[i - rowBytes] in the same colour plane as t[i].
  if (rowBytes % 3 != 0)
    abort();  // the row above must belong to the same plane
  std::vector<uint8_t> t(data, data + size);
  // From greenStart on, the first and third byte of each triple are replaced by their difference
  // from the middle byte; bytes before greenStart stay as they are.
  for (uint64_t j = greenStart; j + 2 < size; j += 3) {
    t[j] = static_cast<uint8_t>(data[j] - data[j + 1]);
    t[j + 2] = static_cast<uint8_t>(data[j + 2] - data[j + 1]);
  }
  std::vector<uint8_t> out;
  out.reserve(size);
  // Output is plane by plane: all offsets ≡ 0 mod 3, then 1, then 2.
  for (uint32_t c = 0; c < 3; c++) {
    int prev = 0;
    for (uint32_t i = c; i < size; i += 3) {
      int predicted = prev;
      // Until a row and one pixel are available, the prediction is the previous byte of the plane.
      if (i >= rowBytes + 3) {
        int above = t[i - rowBytes];
        int aboveLeft = t[i - rowBytes - 3];
        int p = prev + above - aboveLeft;
        int pa = Abs(p - prev), pb = Abs(p - above), pc = Abs(p - aboveLeft);
        // With prev 10, above 20 and aboveLeft 15, p is 15 and pa 5 > pc 0, and pb 5 > pc, so
        // aboveLeft is predicted.
        if (pa > pb || pa > pc)
          predicted = pb <= pc ? above : aboveLeft;
      }
      out.push_back(static_cast<uint8_t>(predicted - t[i]));
      prev = t[i];
    }
  }
  return out;
}

std::vector<uint8_t> ForwardAudio(const uint8_t *data, uint32_t size, uint32_t channels) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (uint32_t c = 0; c < channels && c < size; c++) {
    // Each channel starts its own predictor from zero; the output holds each channel's bytes in
    // turn, not interleaved.
    int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    long long dif[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t n = 0;
    for (uint32_t i = c; i < size; i += channels, n++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      // The prediction is the previous byte plus the weighted recent deltas, divided by 8 and kept
      // to one byte.
      int predicted = ((8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      int original = data[i];
      int cur = (predicted - original) & 0xFF;
      out.push_back(static_cast<uint8_t>(cur));
      prevDelta = static_cast<int8_t>(static_cast<uint8_t>(original - prevByte));
      prevByte = original;
      // Scores the stored residual against each weight being nudged one way or the other, for the
      // choice made below.
      int d = static_cast<int8_t>(static_cast<uint8_t>(cur)) * 8;
      dif[0] += Abs(d);
      dif[1] += Abs(d - d1);
      dif[2] += Abs(d + d1);
      dif[3] += Abs(d - d2);
      dif[4] += Abs(d + d2);
      dif[5] += Abs(d - d3);
      dif[6] += Abs(d + d3);
      // At samples 0, 32, 64 and so on, the smallest of the seven sums picks one weight to move by
      // one, keeping each weight between -17 and 16, and all sums restart.
      if ((n & 31) == 0) {
        int best = 0;
        for (int k = 1; k < 7; k++)
          if (dif[k] < dif[best])
            best = k;
        for (int k = 0; k < 7; k++)
          dif[k] = 0;
        if (best == 1 && k1 >= -16) k1--;
        if (best == 2 && k1 < 16) k1++;
        if (best == 3 && k2 >= -16) k2--;
        if (best == 4 && k2 < 16) k2++;
        if (best == 5 && k3 >= -16) k3--;
        if (best == 6 && k3 < 16) k3++;
      }
    }
  }
  return out;
}

std::vector<uint8_t> ForwardDelta(const uint8_t *data, uint32_t size, uint32_t channels) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (uint32_t c = 0; c < channels && c < size; c++) {
    uint8_t prev = 0;
    for (uint32_t i = c; i < size; i += channels) {
      // Stores previous minus current per channel, starting from 0: the bytes 5 and 7 give 251 and
      // 254.
      out.push_back(static_cast<uint8_t>(prev - data[i]));
      prev = data[i];
    }
  }
  return out;
}

std::vector<uint8_t> ForwardEscape(const uint8_t *data, uint32_t size, const bool *escape) {
  std::vector<uint8_t> out;
  out.reserve(size + size / 8);
  for (uint32_t i = 0; i < size; i++) {
    uint8_t b = data[i];
    uint8_t shifted = static_cast<uint8_t>(b + 0x20);
    // A byte 2 is written twice; a byte marked in escape becomes 2 followed by the byte plus 0x20,
    // except 0xE2, whose shifted form would be 2, so it stays literal.
    if (b == 2) {
      out.push_back(2);
      out.push_back(2);
    } else if (escape != 0 && escape[b] && shifted != 2) {
      out.push_back(2);
      out.push_back(shifted);
    } else {
      out.push_back(b);
    }
  }
  return out;
}

std::vector<uint8_t> ForwardStandard(int kind, const std::vector<uint8_t> &data, uint32_t r0, uint32_t r1,
                                     uint32_t position) {
  std::vector<uint8_t> out = data;
  uint32_t n = static_cast<uint32_t>(data.size());
  switch (kind) {
    // Kinds 1 and 2 change the copy in place, and 2 also converts E9 jumps; kind 4 takes rowBytes
    // as r0 - 3 and greenStart as r1; kinds 5 and 6 read the channel count from r0; any other kind
    // escapes only the byte 2.
    case 1: case 2: ForwardX86(out.data(), n, position, kind == 2); return out;
    case 3: ForwardIa64(out.data(), n, position); return out;
    case 4: return ForwardRgb(data.data(), n, r0 - 3, r1);
    case 5: return ForwardAudio(data.data(), n, r0);
    case 6: return ForwardDelta(data.data(), n, r0);
    default: return ForwardEscape(data.data(), n, nullptr);
  }
}

}  // namespace filterenc
