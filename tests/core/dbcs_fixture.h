// Loads the lead-byte table of code page 932 (Shift-JIS: lead bytes
// 0x81-0x9F and 0xE0-0xFC) into the global table for one test, whatever the
// machine's ANSI code page, and restores the real table afterwards.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include "core/dbcs_table.h"

class CodePage932 : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(dbcsTable.isLeadByte, 0, sizeof(dbcsTable.isLeadByte));
    for (int c = 0x81; c <= 0x9F; c++) dbcsTable.isLeadByte[c] = 1;
    for (int c = 0xE0; c <= 0xFC; c++) dbcsTable.isLeadByte[c] = 1;
    dbcsTable.multiByteCodePage = 1;
  }
  void TearDown() override { dbcsTable.Init(); }
};

// "\x95\x5C" is one two-byte character of code page 932 whose trail byte is
// 0x5C, the code of '\'.
#define SJIS_5C "\x95\x5C"
