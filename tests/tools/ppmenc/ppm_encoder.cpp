// Test tool: the PPM block writer. The model steps mirror the decoder's
// (unpack/ppm/ppm_model.cpp) with the symbol known instead of searched by a
// count; the update code is the product's own (see ppm_encoder.h).
#include "ppmenc/ppm_encoder.h"

// Carry-less coding: the top byte of low goes out once low and low + range agree in it, and
// kBottom is the smallest range kept before a byte is forced out.
static const uint32_t kTop = 1u << 24;
static const uint32_t kBottom = 1u << 15;

bool RangeEncoder::Encode(uint32_t cumLow, uint32_t cumHigh, uint32_t total) {
  if (total == 0 || cumHigh <= cumLow || cumHigh > total || range / total == 0) return false;
  range /= total;
  low += cumLow * range;
  range *= cumHigh - cumLow;
  Normalize();
  return true;
}

bool RangeEncoder::EncodeBinary(uint32_t cumLow, uint32_t cumHigh) {
  if (cumHigh <= cumLow || cumHigh > (1u << 14)) return false;
  // The binary coder's total is fixed at 2^14, so the division becomes a shift.
  range >>= 14;
  low += cumLow * range;
  range *= cumHigh - cumLow;
  Normalize();
  return true;
}

// The decoder's normalisation, step for step, writing what it would read.
void RangeEncoder::Normalize() {
  for (;;) {
    if ((low ^ (low + range)) >= kTop) {
      if (range >= kBottom) break;
      // The top bytes differ but the range is small, so range is cut to stop at the next multiple
      // of 2^15; low 0x12FFF000 with range 0x2000 gives range 0x1000, and bytes then shift out
      // with no carry.
      range = (0u - low) & (kBottom - 1);
    }
    out->push_back((uint8_t)(low >> 24));
    range <<= 8;
    low <<= 8;
  }
}

// The decoder holds 4 bytes of code ahead: write them out.
void RangeEncoder::Flush() {
  for (int i = 0; i < 4; i++) {
    out->push_back((uint8_t)(low >> 24));
    low <<= 8;
  }
}

// Orders 2-16 map to 1-15 and higher orders to (order + 32) / 3 - 1, so 19 gives 16 and 64 gives
// 31, which fits the five low flag bits.
uint32_t PpmEncoder::OrderCode(int32_t order) {
  if (order <= 16) return (uint32_t)(order - 1);
  return (uint32_t)((order + 32) / 3 - 1);
}

bool PpmEncoder::StartBlock(bool newModel, int32_t order, uint32_t megabytes, int32_t escape) {
  // Orders a block start cannot name would leave the two models apart.
  if (newModel && (order < 1 || order > kPpmMaxOrder || (order > 16 && (order + 32) % 3 != 0)))
    return false;
  if (newModel && (megabytes < 1 || megabytes > kPpmMaxMegabytes)) return false;
  // 0x80 is always set, 0x20 comes with a new model's order code, and 0x40 when an escape byte
  // follows; these bytes are written before the range coder starts.
  uint32_t flags = 0x80;
  if (newModel) flags |= 0x20 | OrderCode(order);
  if (escape >= 0) flags |= 0x40;
  coder.out->push_back((uint8_t)flags);
  if (newModel) coder.out->push_back((uint8_t)(megabytes - 1));
  if (escape >= 0) {
    coder.out->push_back((uint8_t)escape);
    escapeChar = escape;
  }
  coder.Start();
  if (newModel) {
    // Order 1 releases the model and clears its contexts, so the block reports false and any later
    // EncodeSymbol fails.
    if (order == 1) {
      model.allocator.Release();
      model.currentContext = model.topContext = model.matchedState = 0;
      return false;
    }
    model.allocator.Reserve(megabytes);
    model.BeginModel(order);
  }
  return model.currentContext != 0;
}

bool PpmEncoder::Literal(uint8_t b) {
  if (b == (uint8_t)escapeChar) return EscapeCode(1);
  return EncodeSymbol(b);
}

bool PpmEncoder::EscapeCode(uint8_t code) {
  return EncodeSymbol((uint8_t)escapeChar) && EncodeSymbol(code);
}

bool PpmEncoder::EndBlock() {
  if (!EscapeCode(0)) return false;
  coder.Flush();
  return true;
}

bool PpmEncoder::EndEntry() {
  if (!EscapeCode(2)) return false;
  coder.Flush();
  return true;
}

bool PpmEncoder::Match(uint32_t distance, uint32_t length) {
  // The distance minus 2 goes out high byte first as three symbols, then the length minus 32;
  // distance 300 and length 40 give 0x00, 0x01, 0x2A and 8.
  uint32_t d = distance - 2, l = length - 32;
  return EscapeCode(4) && EncodeSymbol((uint8_t)(d >> 16)) && EncodeSymbol((uint8_t)(d >> 8)) &&
         EncodeSymbol((uint8_t)d) && EncodeSymbol((uint8_t)l);
}

bool PpmEncoder::Run(uint32_t length) { return EscapeCode(5) && EncodeSymbol((uint8_t)(length - 4)); }

bool PpmEncoder::FilterRecord(const std::vector<uint8_t> &framed) {
  if (!EscapeCode(3)) return false;
  // Framed bytes are raw model symbols, so a byte equal to the escape byte is not doubled here.
  for (uint8_t b : framed)
    if (!EncodeSymbol(b)) return false;
  return true;
}

bool PpmEncoder::EncodeSymbol(uint8_t b) {
  PpmModel &m = model;
  if (!m.IsValid(m.currentContext)) return false;
  PpmContext *x = m.Ctx(m.currentContext);
  bool ok = x->symbolCount != 1 ? EncodeInFullContext(x, b) : EncodeInSingleState(x, b);
  // matchedState 0 means the last step escaped, so the loop drops to shorter contexts, counting
  // orderFall, and skips any whose symbols are all masked already.
  while (ok && m.matchedState == 0) {
    do {
      m.orderFall++;
      m.currentContext = x->shorterContext;
      if (!m.IsValid(m.currentContext)) return false;
      x = m.Ctx(m.currentContext);
    } while (x->symbolCount == m.maskedCount);
    ok = EncodeAfterEscape(x, b);
  }
  if (!ok) return false;
  m.FinishByte();
  return true;
}

bool PpmEncoder::EncodeInSingleState(PpmContext *x, uint8_t b) {
  uint16_t *probability = model.SelectBinaryProbability(x);
  uint32_t p = *probability;
  // p is read before the update, and the hit interval is [0, p) and the escape interval [p, 2^14),
  // both taken from that old value.
  if (x->singleState.symbol == b) {
    model.BinaryHit(&x->singleState, probability);
    return coder.EncodeBinary(0, p);
  }
  model.BinaryEscape(&x->singleState, probability);
  return coder.EncodeBinary(p, 1u << 14);
}

bool PpmEncoder::EncodeInFullContext(PpmContext *x, uint8_t b) {
  PpmModel &m = model;
  uint32_t total = x->freqSum;
  PpmSymbolState *p = m.State(x->states);
  uint32_t n = x->symbolCount;
  if (p->symbol == b) {
    uint32_t high = p->frequency;
    // The first state's interval is [0, frequency); high and total are captured before the +4
    // update and any halving change them.
    m.previousHit = 2 * high > total;
    m.hitRun += m.previousHit;
    m.matchedState = m.Ref(p);
    p->frequency = (uint8_t)(p->frequency + 4);
    x->freqSum = (uint16_t)(x->freqSum + 4);
    if (p->frequency > kPpmMaxFrequency) m.HalveFrequencies(x);
    return coder.Encode(0, high, total);
  }
  m.previousHit = 0;
  uint32_t high = p->frequency;
  for (uint32_t i = 1; i < n; i++) {
    PpmSymbolState *q = p + i;
    high += q->frequency;
    if (q->symbol == b) {
      uint32_t low = high - q->frequency;
      m.PromoteFound(x, q);
      return coder.Encode(low, high, total);
    }
  }
  // This is read from the state matched before this call, so it must come before matchedState is
  // cleared below.
  m.highSymbolContext = m.highSymbolFlag[m.State(m.matchedState)->symbol];
  for (uint32_t i = 0; i < n; i++) m.symbolMask[p[i].symbol] = m.maskGeneration;
  m.maskedCount = (int32_t)n;
  m.matchedState = 0;
  // The escape interval runs from the sum of all frequencies up to freqSum, and all n symbols are
  // masked for the shorter contexts.
  return coder.Encode(high, total, total);
}

bool PpmEncoder::EncodeAfterEscape(PpmContext *x, uint8_t b) {
  PpmModel &m = model;
  int32_t n = x->symbolCount;
  int32_t diff = n - m.maskedCount;
  if (diff <= 0) return false;
  uint32_t escape;
  SeeContext *see = m.SelectSeeContext(x, diff, &escape);
  PpmSymbolState *collected[256];
  PpmSymbolState *p = m.State(x->states);
  int32_t found = 0;
  uint32_t high = 0, low = 0;
  PpmSymbolState *hit = nullptr;
  // Only unmasked states count, in stored order, and the walk stops once all diff are seen; with
  // unmasked frequencies 3 and 5, escape 4 and b second, b codes as [3, 8) of 12 and the escape as
  // [8, 12).
  for (int32_t i = 0; i < n && found < diff; i++) {
    if (m.symbolMask[p[i].symbol] != m.maskGeneration) {
      if (p[i].symbol == b) {
        low = high;
        hit = &p[i];
      }
      high += p[i].frequency;
      collected[found++] = &p[i];
    }
  }
  uint32_t total = escape + high;
  if (hit != nullptr) {
    uint32_t symbolHigh = low + hit->frequency;
    see->Adapt();
    m.AcceptMaskedSymbol(x, hit);
    return coder.Encode(low, symbolHigh, total);
  }
  // On escape every unmasked symbol here joins the mask, and the SEE context adds the total to its
  // sum.
  for (int32_t i = 0; i < found; i++) m.symbolMask[collected[i]->symbol] = m.maskGeneration;
  see->sum = (uint16_t)(see->sum + total);
  m.maskedCount = n;
  return coder.Encode(high, total, total);
}
