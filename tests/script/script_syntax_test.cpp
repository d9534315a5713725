// The script readers: lines, '=' splitting and expansion, fields, blocks and
// escapes, as tables of script texts and what each reader makes of them.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/script_syntax.h"

namespace {

// One line as ReadScriptLine hands it back: name and value are what it wrote into the two buffers,
// hasEquals whether an '=' split them, and truncated whether the line was cut at the capacity and
// goes on in the next call.
struct Line {
  std::wstring name;
  std::wstring value;
  bool hasEquals;
  bool truncated;
};

// Every line of a script as ReadScriptLine gives it.
std::vector<Line> ReadAll(const std::wstring &script, bool withValue, int capacity = kScriptLineCapacity) {
  // The name buffer gets capacity + 1 slots, so a reader writing one character past the capacity
  // still stays inside it. The value buffer is always kScriptLineCapacity, whatever capacity is
  // passed.
  std::vector<Line> lines;
  std::vector<wchar_t> name(size_t(capacity) + 1), value(kScriptLineCapacity);
  const wchar_t *cursor = script.c_str();
  for (;;) {
    // Both flags start true, so a false in a result can only come from ReadScriptLine writing it.
    bool hasEquals = true, truncated = true;
    // A null value buffer is the raw mode: the whole line lands in the name, unsplit and
    // unexpanded.
    cursor = ReadScriptLine(&hasEquals, name.data(), cursor, withValue ? value.data() : nullptr,
                            &truncated, capacity);
    // A null cursor ends the script. "" yields no lines, and "a\r\n" yields only one, so a final
    // line end makes no empty line.
    if (cursor == nullptr) break;
    lines.push_back({name.data(), withValue ? value.data() : L"", hasEquals, truncated});
    // The cap ends the loop even if the reader never returns null; no script here has that many
    // lines.
    if (lines.size() > 100) break;
  }
  return lines;
}

std::vector<std::wstring> Names(const std::vector<Line> &lines) {
  std::vector<std::wstring> names;
  for (const Line &l : lines) names.push_back(l.name);
  return names;
}

// \n, \r\n and \r each end one line. "\n\r" is two ends, so an empty line sits between a and b.
TEST(ScriptLine, LineEnds) {
  struct Case {
    const wchar_t *script;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"a\nb", {L"a", L"b"}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\rb", {L"a", L"b"}},
      {L"a\r\n\r\nb", {L"a", L"", L"b"}},
      {L"a\n\rb", {L"a", L"", L"b"}},
      {L"a\r", {L"a"}},
      {L"a\r\n", {L"a"}},
      {L"\n", {L""}},
      {L"", {}},
  };
  for (const Case &c : cases) {
    // The index of the case, taken by pointer difference, is traced instead of the script, whose
    // control characters would print badly.
    SCOPED_TRACE(testing::Message() << "script #" << (&c - cases));
    EXPECT_EQ(Names(ReadAll(c.script, true)), c.lines);
    // The raw mode must find the same line ends.
    EXPECT_EQ(Names(ReadAll(c.script, false)), c.lines);
  }
}

// A null script gives no line and clears both flags.
TEST(ScriptLine, NoScriptNoLines) {
  wchar_t line[16];
  bool hasEquals = true, truncated = true;
  EXPECT_EQ(ReadScriptLine(&hasEquals, line, nullptr, nullptr, &truncated, 16), nullptr);
  EXPECT_FALSE(hasEquals);
  EXPECT_FALSE(truncated);
}

// Only the first '=' splits, and blanks around the name are kept. Without an '=' the whole text is
// the name, the value is empty and hasEquals is false.
TEST(ScriptLine, SplitsAtTheFirstEquals) {
  struct Case {
    const wchar_t *script;
    const wchar_t *name;
    const wchar_t *value;
    bool hasEquals;
  } cases[] = {
      {L"Path=C:\\My=Dir", L"Path", L"C:\\My=Dir", true},
      {L"Text", L"Text", L"", false},
      {L"text=", L"text", L"", true},
      {L" Title=x", L" Title", L"x", true},
      {L"Title =x", L"Title ", L"x", true},
      {L"=value", L"", L"value", true},
      {L"a==b", L"a", L"=b", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<Line> lines = ReadAll(c.script, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name, c.name);
    EXPECT_EQ(lines[0].value, c.value);
    EXPECT_EQ(lines[0].hasEquals, c.hasEquals);
  }
}

TEST(ScriptLine, RawModeKeepsEqualsAndDoesNotExpand) {
  SetEnvironmentVariableW(L"sfxname", L"C:\\setup.exe");
  std::vector<Line> lines = ReadAll(L"Path=%sfxname%", false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, L"Path=%sfxname%");
  EXPECT_FALSE(lines[0].hasEquals);
}

// "%sfxname%=x" shows the name is never expanded. An undefined reference and a lone '%' stay as
// written.
TEST(ScriptLine, ExpandsEnvironmentReferencesInTheValueOnly) {
  SetEnvironmentVariableW(L"sfxname", L"C:\\Downloads\\setup.exe");
  SetEnvironmentVariableW(L"sfxcmd", L"-s2 -dC:\\x");
  SetEnvironmentVariableW(L"ZOL_SCRIPT_UNDEFINED", nullptr);
  struct Case {
    const wchar_t *script;
    const wchar_t *name;
    const wchar_t *value;
  } cases[] = {
      {L"Setup=%sfxname% %sfxcmd%", L"Setup", L"C:\\Downloads\\setup.exe -s2 -dC:\\x"},
      {L"Path=%ZOL_SCRIPT_UNDEFINED%\\App", L"Path", L"%ZOL_SCRIPT_UNDEFINED%\\App"},
      {L"%sfxname%=x", L"%sfxname%", L"x"},
      {L"Text=100%", L"Text", L"100%"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<Line> lines = ReadAll(c.script, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name, c.name);
    EXPECT_EQ(lines[0].value, c.value);
  }
}

// Two 3000-character expansions make 6000 characters, more than a 4096-slot value holds, so the
// value keeps its references unexpanded.
TEST(ScriptLine, ExpansionThatDoesNotFitLeavesTheValueAsWritten) {
  std::wstring big(3000, L'x');
  SetEnvironmentVariableW(L"ZOL_SCRIPT_BIG", big.c_str());
  std::vector<Line> lines = ReadAll(L"Text=%ZOL_SCRIPT_BIG%%ZOL_SCRIPT_BIG%", true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, L"%ZOL_SCRIPT_BIG%%ZOL_SCRIPT_BIG%");
  // Cleared so that no later test sees the variable.
  SetEnvironmentVariableW(L"ZOL_SCRIPT_BIG", nullptr);
}

// With capacity 100 the 3000-character expansion is kept, cut to 99 characters plus the
// terminator.
TEST(ScriptLine, ExpandedValueIsCutToTheCapacity) {
  std::wstring big(3000, L'y');
  SetEnvironmentVariableW(L"ZOL_SCRIPT_BIG", big.c_str());
  std::vector<Line> lines = ReadAll(L"Text=%ZOL_SCRIPT_BIG%", true, 100);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, std::wstring(99, L'y'));
  SetEnvironmentVariableW(L"ZOL_SCRIPT_BIG", nullptr);
}

// 5000 characters at 4095 per piece: 4095 flagged truncated, then the last 905 as a line of its
// own, not truncated, then "next".
TEST(ScriptLine, OverLongLinesComeInPieces) {
  std::wstring script(5000, L'a');
  script += L"\nnext";
  std::vector<Line> lines = ReadAll(script, false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name, std::wstring(4095, L'a'));
  EXPECT_TRUE(lines[0].truncated);
  EXPECT_EQ(lines[1].name, std::wstring(905, L'a'));
  EXPECT_FALSE(lines[1].truncated);
  EXPECT_EQ(lines[2].name, L"next");

  // Exactly capacity - 1 characters is a whole line.
  lines = ReadAll(std::wstring(4095, L'b') + L"\r\nc", false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].truncated);
  EXPECT_EQ(lines[1].name, L"c");

  // With a value the name and value share the buffer; the '=' is not stored.
  lines = ReadAll(L"Text=" + std::wstring(4092, L'v') + L"w", true);
  // Name and value together hold 4095 characters without the '=': "Text" (4) + 4091 v's. The
  // remaining "vw" is read as the next line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].truncated);
  EXPECT_EQ(lines[0].name, L"Text");
  EXPECT_EQ(lines[0].value, std::wstring(4091, L'v'));
  EXPECT_EQ(lines[1].name, L"vw");
}

// Calls NextScriptField count times and keeps every field, so fields past the end of the text show
// up as empty strings.
std::vector<std::wstring> Fields(const std::wstring &value, int count = 6) {
  std::vector<std::wstring> fields;
  wchar_t field[kScriptLineCapacity];
  const wchar_t *rest = value.c_str();
  for (int i = 0; i < count; i++) {
    rest = NextScriptField(rest, field);
    fields.push_back(field);
  }
  return fields;
}

// Blanks after a comma are skipped, but blanks at the start of the text or after a closing quote
// are kept. A quote inside a field is literal. An unclosed leading quote is kept, and the comma
// after it still splits ("\"a,b" gives "\"a" and "b"). A doubled quote inside quotes gives one
// quote.
TEST(ScriptFields, CommasQuotesAndBlanks) {
  struct Case {
    const wchar_t *value;
    std::vector<std::wstring> fields;
  } cases[] = {
      {L"a, b,\"c,d\",e\"\"f,\"\",g", {L"a", L"b", L"c,d", L"e\"f", L"", L"g"}},
      {L"x\"y", {L"x\"y", L"", L"", L"", L"", L""}},
      {L"\"a,b", {L"\"a", L"b", L"", L"", L"", L""}},
      {L"a,", {L"a", L"", L"", L"", L"", L""}},
      {L"1,2,3,4,5,6,7", {L"1", L"2", L"3", L"4", L"5", L"6"}},
      {L"", {L"", L"", L"", L"", L"", L""}},
      {L" a ,\tb", {L" a ", L"b", L"", L"", L"", L""}},
      {L"\"\"C:\\My App\\app.exe\"\" -x,Group", {L"\"C:\\My App\\app.exe\" -x", L"Group", L"", L"", L"", L""}},
      {L"P,\"C:\\App\\app.exe\" -x,Group,My app,App,C:\\App\\app.ico",
       {L"P", L"C:\\App\\app.exe -x", L"Group", L"My app", L"App", L"C:\\App\\app.ico"}},
      {L"\"a \"\" b\",c", {L"a \" b", L"c", L"", L"", L"", L""}},
      {L"\"\"", {L"", L"", L"", L"", L"", L""}},
      {L"\"quoted , comma\" ,next", {L"quoted , comma ", L"next", L"", L"", L"", L""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Fields(c.value), c.fields);
  }
}

// After the last field the cursor points at the terminator. One more call gives null with an empty
// field, and a null text gives null.
TEST(ScriptFields, EndOfTextThenNone) {
  wchar_t field[16];
  const wchar_t *text = L"last";
  const wchar_t *rest = NextScriptField(text, field, 16);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(*rest, 0);
  EXPECT_EQ(NextScriptField(rest, field, 16), nullptr);
  EXPECT_STREQ(field, L"");
  EXPECT_EQ(NextScriptField(nullptr, field, 16), nullptr);
}

// Size 7 allows six characters and the terminator; field[7] holds a marker that must survive.
TEST(ScriptFields, NeverWritePastTheirBuffer) {
  wchar_t field[8];
  field[7] = L'#';
  NextScriptField(L"0123456789abcdef,x", field, 7);
  EXPECT_STREQ(field, L"012345");
  EXPECT_EQ(field[7], L'#');
}

// The text ReadScriptBlock returns and, in after, the script left from where the cursor stopped.
struct Block {
  std::wstring text;
  std::wstring after;  // the script from where the cursor was left
};

// Skips the header lines, normally the "License" line, so the cursor stands at the block. The
// returned text is copied into the Block before it goes back to the process heap.
Block ReadBlock(const std::wstring &script, size_t skipLines = 1) {
  const wchar_t *cursor = script.c_str();
  wchar_t line[kScriptLineCapacity];
  bool truncated;
  for (size_t i = 0; i < skipLines; i++)
    cursor = ReadScriptLine(nullptr, line, cursor, nullptr, &truncated, kScriptLineCapacity);
  wchar_t *block = ReadScriptBlock(&cursor);
  Block b{block, cursor};
  HeapFree(GetProcessHeap(), 0, block);
  return b;
}

// Lines end in CR LF. Trailing blanks are dropped, tabs are kept, and text after a brace is
// ignored. A block without a '}' runs to the end. A blank line before '{' makes the '{' part of
// the text, and a second '{' line is dropped. Nothing is expanded.
TEST(ScriptBlock, BracesBlanksAndTheEnd) {
  struct Case {
    const wchar_t *script;
    const wchar_t *text;
    const wchar_t *after;
  } cases[] = {
      {L"License\n{\nFirst  \nSecond\n}\nTitle=x", L"First\r\nSecond\r\n", L"Title=x"},
      {L"License\r\n{ ignored\r\nA\r\n} ignored\r\nB", L"A\r\n", L"B"},
      {L"License\n\n{\nA\n}\nB", L"\r\n{\r\nA\r\n", L"B"},
      {L"License\nA\nB", L"A\r\nB\r\n", L""},
      {L"License\n{\nA", L"A\r\n", L""},
      {L"License\n}\nA", L"", L"A"},
      {L"License", L"", L""},
      {L"License\n{\n{\nA\n}", L"A\r\n", L""},
      {L"License\nTitle=%sfxname%\n}", L"Title=%sfxname%\r\n", L""},
      {L"License\n\ttab\t\n   \n}", L"\ttab\t\r\n\r\n", L""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    Block b = ReadBlock(c.script);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.after, c.after);
  }
}

TEST(ScriptBlock, OverLongLineContinuesAndLosesItsTrailingBlanksAcrossPieces) {
  // 4095 + 4095 + 10 characters, the last pieces all blanks.
  std::wstring line = L"x" + std::wstring(4094 + 4095 + 10, L' ');
  // 'x' plus 8199 blanks comes in pieces of 4095, 4095 and 10. The all-blank later pieces leave
  // nothing, and the first is trimmed to "x".
  Block b = ReadBlock(L"License\n" + line + L"\nnext\n}\nrest");
  EXPECT_EQ(b.text, L"x\r\nnext\r\n");
  EXPECT_EQ(b.after, L"rest");
}

TEST(ScriptBlock, StopsBeforeItsBufferIsFull) {
  // 20 lines of 4000 characters: 16 fit (16 x 4002 = 64,032), the 17th would
  // take it past 65,531 and ends the block; the lines after it are left.
  std::wstring script = L"License\n";
  for (int i = 0; i < 20; i++) script += std::wstring(4000, wchar_t('A' + i)) + L"\n";
  script += L"}\n";
  Block b = ReadBlock(script);
  // 16 lines x (4000 + CR LF) = 64,032 characters; the 17th line, the letter Q, ends the block
  // unread into it.
  EXPECT_EQ(b.text.size(), 16u * 4002u);
  EXPECT_EQ(b.text.substr(15 * 4002, 4000), std::wstring(4000, L'P'));
  EXPECT_EQ(b.after.substr(0, 4000), std::wstring(4000, L'R'));

  // Exactly at the limit: 65,531 characters without the last CR LF still fit.
  script = L"License\n";
  for (int i = 0; i < 15; i++) script += std::wstring(4000, L'a') + L"\n";
  // 65531 - 15 x 4002 = 5501 b's, more than one line piece, so this line also comes in pieces.
  script += std::wstring(65531 - 15 * 4002, L'b') + L"\n}\nrest";
  b = ReadBlock(script);
  // 65,531 characters plus the last CR LF.
  EXPECT_EQ(b.text.size(), 65533u);
  EXPECT_EQ(b.after, L"rest");
}

TEST(ScriptUnescape, BackslashPairs) {
  struct Case {
    const wchar_t *in;
    const wchar_t *out;
  } cases[] = {
      {L"Install\\nnow? C:\\\\Temp", L"Install\nnow? C:\\Temp"},
      {L"a\\b\\", L"a\\b\\"},
      {L"\\\\n", L"\\n"},
      {L"\\n\\n", L"\n\n"},
      {L"", L""},
  };
  for (const Case &c : cases) {
    std::wstring text = c.in;
    // UnescapeScriptText rewrites its text in place, so it needs a writable, zero-ended copy.
    std::vector<wchar_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    UnescapeScriptText(buffer.data());
    EXPECT_STREQ(buffer.data(), c.out) << c.in;
  }
}

}  // namespace
