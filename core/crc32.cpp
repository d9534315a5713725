// CRC-32 with a table built on first use, plus a slicing-by-8 inner loop: the
// CRC of every unpacked byte is taken, so it sits on the extraction's hot path.
// On x86 processors with carry-less multiplication (PCLMULQDQ, all since about
// 2010) long runs are folded 64 bytes per step instead, which is several times
// faster than the tables; where the processor also multiplies 256-bit vectors
// (VPCLMULQDQ with AVX2) they are folded 128 bytes per step, twice as fast
// again, and with 512-bit vectors (AVX-512) 256 bytes per step. A stored
// entry's extraction is a file copy plus this CRC, so its speed decides how
// near the extraction comes to a plain copy.
#include "core/crc32.h"

#include <string.h>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ZOL_CRC32_FOLD 1
#include <immintrin.h>
#endif

uint32_t crc32Table[256];
// Eight-way tables for the bulk loop; row 0 is crc32Table.
static uint32_t crc32Slice[8][256];

void Crc32BuildTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc32Table[i] = c;
    crc32Slice[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int s = 1; s < 8; s++)
      crc32Slice[s][i] = (crc32Slice[s - 1][i] >> 8) ^ crc32Slice[0][crc32Slice[s - 1][i] & 0xFF];
}

#ifdef ZOL_CRC32_FOLD
namespace {

// Folding by carry-less multiplication ("Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Gopal, Ozturk et al., Intel 2009),
// with the constants of the reflected polynomial 0xEDB88320:
// k1, k2 fold 64 bytes ahead (x^(4*128+32), x^(4*128-32) mod P), k3, k4 fold
// 16 bytes ahead, k5 folds 64 to 32 bits, then a Barrett reduction with P'
// (0x1DB710641) and mu (0x1F7011641).
// k1 and k2: the 128-bit loop's lanes, and the 512-bit registers at its end.
const long long kK1 = 0x0154442bd4LL, kK2 = 0x01c6e41596LL;
__attribute__((target("pclmul,sse4.1"))) inline __m128i K3K4() {
  return _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
}

// a folded 16 bytes ahead onto next: the step that merges lanes and takes
// the last 16-byte blocks.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold16(__m128i a, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, K3K4(), 0x11), next),
                       _mm_clmulepi64_si128(a, K3K4(), 0x00));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FinishFold(const __m128i &folded, const uint8_t *p,
                                                             uint32_t length);

// Entry: length >= 64 and a multiple of 16; crc is the running register.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldCrc32(const uint8_t *p, uint32_t length,
                                                             uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(kK2, kK1);

  __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                            _mm_cvtsi32_si128(int(crc)));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48));
  p += 64;
  length -= 64;
  // Four independent lanes, each folded 64 bytes ahead onto the next input.
  for (; length >= 64; length -= 64, p += 64) {
    __m128i a0 = _mm_clmulepi64_si128(a, k1k2, 0x00), b0 = _mm_clmulepi64_si128(b, k1k2, 0x00);
    __m128i c0 = _mm_clmulepi64_si128(c, k1k2, 0x00), d0 = _mm_clmulepi64_si128(d, k1k2, 0x00);
    a = _mm_clmulepi64_si128(a, k1k2, 0x11);
    b = _mm_clmulepi64_si128(b, k1k2, 0x11);
    c = _mm_clmulepi64_si128(c, k1k2, 0x11);
    d = _mm_clmulepi64_si128(d, k1k2, 0x11);
    a = _mm_xor_si128(_mm_xor_si128(a, a0), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    b = _mm_xor_si128(_mm_xor_si128(b, b0), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)));
    c = _mm_xor_si128(_mm_xor_si128(c, c0), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)));
    d = _mm_xor_si128(_mm_xor_si128(d, d0), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48)));
  }
  // The four lanes into one, then the rest.
  __m128i lanes[3] = {b, c, d};
  for (__m128i next : lanes) a = Fold16(a, next);
  return FinishFold(a, p, length);
}

// Entry: a holds the folded register of everything before p; length is a
// multiple of 16. Folds the remaining 16-byte blocks, then reduces to 32 bits.
__attribute__((target("pclmul,sse4.1"))) uint32_t FinishFold(const __m128i &folded, const uint8_t *p,
                                                             uint32_t length) {
  __m128i a = folded;
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i barrett = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  for (; length >= 16; length -= 16, p += 16)
    a = Fold16(a, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
  // 128 to 64 bits, 64 to 32 bits, then the Barrett reduction.
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, K3K4(), 0x10));
  a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), k5, 0x00), _mm_srli_si128(a, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

// The same folding on 256-bit vectors: each of the four registers holds two
// 16-byte lanes, folded 128 bytes ahead (x^(8*128+32), x^(8*128-32) mod P);
// at the end the eight lanes go into one in stream order.
// Entry: length >= 128 and a multiple of 16.
__attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1"))) uint32_t FoldCrc32Wide(const uint8_t *p,
                                                                                uint32_t length,
                                                                                uint32_t crc) {
  const __m256i k = _mm256_set_epi64x(0x014a7fe880LL, 0x01e88ef372LL, 0x014a7fe880LL, 0x01e88ef372LL);
  const __m256i *v = reinterpret_cast<const __m256i *>(p);
  __m256i a = _mm256_xor_si256(_mm256_loadu_si256(v), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(crc))));
  __m256i b = _mm256_loadu_si256(v + 1), c = _mm256_loadu_si256(v + 2), d = _mm256_loadu_si256(v + 3);
  p += 128;
  length -= 128;
  for (; length >= 128; length -= 128, p += 128) {
    v = reinterpret_cast<const __m256i *>(p);
    __m256i a0 = _mm256_clmulepi64_epi128(a, k, 0x00), b0 = _mm256_clmulepi64_epi128(b, k, 0x00);
    __m256i c0 = _mm256_clmulepi64_epi128(c, k, 0x00), d0 = _mm256_clmulepi64_epi128(d, k, 0x00);
    a = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(a, k, 0x11), a0), _mm256_loadu_si256(v));
    b = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(b, k, 0x11), b0), _mm256_loadu_si256(v + 1));
    c = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(c, k, 0x11), c0), _mm256_loadu_si256(v + 2));
    d = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(d, k, 0x11), d0), _mm256_loadu_si256(v + 3));
  }
  __m128i x = _mm256_castsi256_si128(a);
  const __m128i lanes[7] = {_mm256_extracti128_si256(a, 1), _mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1),
                            _mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1), _mm256_castsi256_si128(d),
                            _mm256_extracti128_si256(d, 1)};
  for (__m128i next : lanes) x = Fold16(x, next);
  return FinishFold(x, p, length);
}

// a folded onto next by the constants k in each 128-bit lane (0x96: the
// exclusive or of all three operands).
__attribute__((target("vpclmulqdq,avx512f"))) inline __m512i Fold512(__m512i a, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x11), _mm512_clmulepi64_epi128(a, k, 0x00), next,
                                   0x96);
}

// On 512-bit vectors: four registers of four lanes, folded 256 bytes ahead
// (x^(16*128+32), x^(16*128-32) mod P). Where the processor multiplies whole
// 512-bit vectors this is nearly twice the 256-bit speed again (VPCLMULQDQ
// exists only from Ice Lake and Zen 4 on, which lose little or no clock speed
// on 512-bit work, unlike the first AVX-512 processors); four registers keep
// the 32-bit build (eight vector registers) free of spills. At the end the
// registers fold into the last one 64 bytes ahead (the k1, k2 of the 128-bit
// loop, lane by lane), then its four lanes into one.
// Entry: length >= 256 and a multiple of 16.
__attribute__((target("vpclmulqdq,avx512f,avx2,pclmul,sse4.1"))) uint32_t FoldCrc32Zmm(const uint8_t *p,
                                                                                    uint32_t length,
                                                                                    uint32_t crc) {
  const __m512i k256 = _mm512_set_epi64(0x01322d1430LL, 0x011542778aLL, 0x01322d1430LL, 0x011542778aLL,
                                        0x01322d1430LL, 0x011542778aLL, 0x01322d1430LL, 0x011542778aLL);
  __m512i a = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
  __m512i b = _mm512_loadu_si512(p + 64), c = _mm512_loadu_si512(p + 128), d = _mm512_loadu_si512(p + 192);
  p += 256;
  length -= 256;
  for (; length >= 256; length -= 256, p += 256) {
    a = Fold512(a, k256, _mm512_loadu_si512(p));
    b = Fold512(b, k256, _mm512_loadu_si512(p + 64));
    c = Fold512(c, k256, _mm512_loadu_si512(p + 128));
    d = Fold512(d, k256, _mm512_loadu_si512(p + 192));
  }
  const __m512i k64 = _mm512_set_epi64(kK2, kK1, kK2, kK1, kK2, kK1, kK2, kK1);
  d = Fold512(Fold512(Fold512(a, k64, b), k64, c), k64, d);
  // The masked forms: GCC 12's plain ones warn about their own unset operand.
  const __m256i low = _mm512_maskz_extracti64x4_epi64(0xFF, d, 0);
  const __m256i high = _mm512_maskz_extracti64x4_epi64(0xFF, d, 1);
  __m128i x = Fold16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
  x = Fold16(x, _mm256_castsi256_si128(high));
  x = Fold16(x, _mm256_extracti128_si256(high, 1));
  return FinishFold(x, p, length);
}

// How the processor can fold: 0 not at all (tables only), 1 with PCLMULQDQ
// (64 bytes a step), 2 also with VPCLMULQDQ and AVX2 (128 bytes a step),
// 3 with VPCLMULQDQ on 512-bit vectors (256 bytes a step). The processor
// checks include the system's: AVX and AVX-512 count only where it saves
// their registers.
int FoldWidth() {
  static int width = -1;  // -1 not asked yet
  if (width < 0) {
    __builtin_cpu_init();
    width = 0;
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) {
      width = 1;
      if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"))
        width = __builtin_cpu_supports("avx512f") ? 3 : 2;
    }
  }
  return width;
}

}  // namespace
#endif

uint32_t Crc32Update(uint32_t crc, const void *data, uint32_t length) {
  if (crc32Table[1] == 0)
    Crc32BuildTable();
  const uint8_t *p = static_cast<const uint8_t *>(data);
#ifdef ZOL_CRC32_FOLD
  int width = length >= 64 ? FoldWidth() : 0;
  if (width != 0) {
    uint32_t bulk = length & ~15u;
    if (bulk >= 512 && width == 3)
      crc = FoldCrc32Zmm(p, bulk, crc);
    else if (bulk >= 256 && width >= 2)
      crc = FoldCrc32Wide(p, bulk, crc);
    else
      crc = FoldCrc32(p, bulk, crc);
    p += bulk;
    length -= bulk;
  }
#endif
  for (; length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; length--)
    crc = crc32Table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= crc;  // little-endian host (x86)
    crc = crc32Slice[7][lo & 0xFF] ^ crc32Slice[6][(lo >> 8) & 0xFF] ^
          crc32Slice[5][(lo >> 16) & 0xFF] ^ crc32Slice[4][lo >> 24] ^
          crc32Slice[3][hi & 0xFF] ^ crc32Slice[2][(hi >> 8) & 0xFF] ^
          crc32Slice[1][(hi >> 16) & 0xFF] ^ crc32Slice[0][hi >> 24];
  }
  for (; length > 0; length--)
    crc = crc32Table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}
