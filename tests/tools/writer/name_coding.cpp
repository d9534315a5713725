// Test archive writer: the three name-field forms (OEM, UTF-8, narrow name +
// packed Unicode) and an opcode-level builder of the packed form.
//
// Packed form, as the reader expects it: a high byte, then opcode bytes each
// holding four 2-bit opcodes (top bits first) with their operands after it:
//   0 nn      -> 0x00nn
//   1 nn      -> high * 256 + nn
//   2 lo hi   -> hi * 256 + lo
//   3 c [d]   -> c + 2 narrow bytes (as 0x00nn), or with bit 7 of c,
//                (c & 0x7F) + 2 bytes corrected: high * 256 + (narrow + d)
// The narrow bytes are taken from the name field by output position.
#include "writer/archive_writer.h"

namespace zoltest {

NameField OemName(const std::string &oemBytes) {
  NameField n;
  n.bytes.assign(oemBytes.begin(), oemBytes.end());
  n.unicode = false;
  return n;
}

std::string ToUtf8(const std::u16string &wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); i++) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

NameField Utf8Name(const std::u16string &wide) {
  NameField n;
  std::string s = ToUtf8(wide);
  n.bytes.assign(s.begin(), s.end());
  n.unicode = true;
  return n;
}

NameField PackedName(const std::string &narrow, const Bytes &packed) {
  NameField n;
  n.bytes.assign(narrow.begin(), narrow.end());
  n.bytes.push_back(0);
  n.bytes.insert(n.bytes.end(), packed.begin(), packed.end());
  n.unicode = true;
  return n;
}

// ---- opcode builder ----

PackedNameBuilder::PackedNameBuilder(uint8_t highByte) { bytes_.push_back(highByte); }

void PackedNameBuilder::Opcode(int op) {
  if (opcodesInByte_ == 4) {
    opcodePos_ = bytes_.size();
    bytes_.push_back(0);
    opcodesInByte_ = 0;
  }
  bytes_[opcodePos_] |= uint8_t(op << (6 - 2 * opcodesInByte_));
  opcodesInByte_++;
}

PackedNameBuilder &PackedNameBuilder::Low(uint8_t low) {
  Opcode(0);
  bytes_.push_back(low);
  return *this;
}

PackedNameBuilder &PackedNameBuilder::High(uint8_t low) {
  Opcode(1);
  bytes_.push_back(low);
  return *this;
}

PackedNameBuilder &PackedNameBuilder::Full(uint16_t ch) {
  Opcode(2);
  bytes_.push_back(uint8_t(ch));
  bytes_.push_back(uint8_t(ch >> 8));
  return *this;
}

PackedNameBuilder &PackedNameBuilder::CopyNarrow(uint8_t count) {
  Opcode(3);
  bytes_.push_back(uint8_t((count - 2) & 0x7F));
  return *this;
}

PackedNameBuilder &PackedNameBuilder::CopyNarrowCorrected(uint8_t count, uint8_t correction) {
  Opcode(3);
  bytes_.push_back(uint8_t(0x80 | ((count - 2) & 0x7F)));
  bytes_.push_back(correction);
  return *this;
}

PackedNameBuilder &PackedNameBuilder::Raw(const Bytes &b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

// ---- greedy packer ----

Bytes PackUnicodeName(const std::string &narrow, const std::u16string &wide) {
  uint8_t high = 0;
  for (char16_t c : wide) {
    if (c >= 0x100) {
      high = uint8_t(c >> 8);
      break;
    }
  }
  PackedNameBuilder b(high);
  size_t i = 0;
  auto narrowAt = [&](size_t j) { return uint8_t(narrow[j]); };
  while (i < wide.size()) {
    // Run of characters that repeat the narrow bytes.
    size_t run = 0;
    while (i + run < wide.size() && i + run < narrow.size() && run < 129 &&
           wide[i + run] == narrowAt(i + run))
      run++;
    if (run >= 2) {
      b.CopyNarrow(uint8_t(run));
      i += run;
      continue;
    }
    // Run in the high-byte page at a fixed distance from the narrow bytes.
    if (i < narrow.size() && (wide[i] >> 8) == high) {
      uint8_t d = uint8_t((wide[i] & 0xFF) - narrowAt(i));
      run = 0;
      while (i + run < wide.size() && i + run < narrow.size() && run < 129 &&
             (wide[i + run] >> 8) == high &&
             uint8_t((wide[i + run] & 0xFF) - narrowAt(i + run)) == d)
        run++;
      if (run >= 2) {
        b.CopyNarrowCorrected(uint8_t(run), d);
        i += run;
        continue;
      }
    }
    char16_t c = wide[i];
    if (c < 0x100) {
      b.Low(uint8_t(c));
    } else if ((c >> 8) == high) {
      b.High(uint8_t(c));
    } else {
      b.Full(uint16_t(c));
    }
    i++;
  }
  return b.Build();
}

}  // namespace zoltest
