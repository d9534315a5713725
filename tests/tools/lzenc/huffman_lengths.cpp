// Huffman code lengths by the two-queue method over sorted frequencies, with
// the length limit met by halving the frequencies and building again: simple
// and good enough for test streams.
#include "lzenc/huffman_lengths.h"

#include <algorithm>

namespace lzenc {

std::vector<uint8_t> HuffmanLengths(const uint32_t *freq, uint32_t n, uint32_t maxLength) {
  std::vector<uint8_t> lengths(n, 0);
  std::vector<uint64_t> f(freq, freq + n);
  for (;;) {
    std::vector<uint32_t> used;
    for (uint32_t i = 0; i < n; i++)
      if (f[i] != 0) used.push_back(i);
    if (used.empty()) return lengths;
    if (used.size() == 1) {
      lengths[used[0]] = 1;
      return lengths;
    }
    std::sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
    // Nodes: leaves 0..m-1 (sorted), inner nodes m..2m-2; parent links give depths.
    size_t m = used.size();
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<size_t> parent(2 * m - 1, 0);
    for (size_t i = 0; i < m; i++) weight[i] = f[used[i]];
    size_t leaf = 0, inner = m, next = m;
    auto pick = [&]() {
      if (leaf < m && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
      return inner++;
    };
    for (; next < 2 * m - 1; next++) {
      size_t a = pick(), b = pick();
      weight[next] = weight[a] + weight[b];
      parent[a] = parent[b] = next;
    }
    std::vector<uint32_t> depth(2 * m - 1, 0);
    uint32_t maxDepth = 0;
    for (size_t i = 2 * m - 1; i-- > 0;) {
      if (i != 2 * m - 2) depth[i] = depth[parent[i]] + 1;
      if (i < m) maxDepth = std::max(maxDepth, depth[i]);
    }
    if (maxDepth <= maxLength) {
      for (size_t i = 0; i < m; i++) lengths[used[i]] = (uint8_t)depth[i];
      return lengths;
    }
    for (uint32_t i : used) f[i] = (f[i] + 1) / 2;
  }
}

std::vector<uint32_t> CanonicalCodes(const uint8_t *lengths, uint32_t n) {
  uint32_t count[16] = {0};
  for (uint32_t i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  uint32_t next[16] = {0};
  uint32_t code = 0;
  for (uint32_t len = 1; len < 16; len++) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(n, 0);
  for (uint32_t i = 0; i < n; i++)
    if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
  return codes;
}

}  // namespace lzenc
