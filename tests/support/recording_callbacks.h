// A recording implementation of the engine callbacks for unit tests: every
// line the engine reports is kept as text, prompts are answered from a script.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct RecordedUi {
  std::vector<std::wstring> messages;  // ReportMessage lines
  std::vector<std::wstring> errors;    // LogError lines ("" for a counted null format)
  std::vector<std::wstring> fileLines; // "Extracting ..." / "Skipping ..."
  std::string overwriteAnswers;        // consumed one letter per prompt; 'Y' when empty
  std::wstring renameTo;               // name written back on an 'R' answer
  std::wstring password;               // AskPasswordForwarder answer ("" refuses)
  // Message boxes the engine raises (the write-retry question): each is kept
  // as "caption|text" and answered from boxAnswers, one letter per box:
  // 'R' Retry, anything else Cancel; Cancel when empty.
  std::vector<std::wstring> boxes;
  std::string boxAnswers;
  int progressCalls = 0;
  uint64_t lastProgress[4] = {0, 0, 0, 0};  // arguments of the last progress call
  int pumpCalls = 0;
  int finishCalls = 0;
  int overwritePrompts = 0;

  void Clear() { *this = RecordedUi(); }
};

extern RecordedUi recordedUi;
