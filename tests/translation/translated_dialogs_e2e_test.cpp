// Every dialog of the real module relabelled by its translation block: the
// module, a block of keyed lines before the archive (zollang's block, put in
// the way zollang does) and an archive from the test writer make one
// installer, which runs as a process of its own. Each case brings up one
// dialog - the licence, the start dialog, the replace prompt, the rename
// dialog, the password prompt - and reads its caption and texts back from the
// live window.
//
// Each dialog looks its texts up under its own resource name. The block
// translates the same English words ("Cancel", "OK") differently for each
// dialog, so a dialog that asked under another name, or a misspelt one,
// shows the English text or another dialog's word and its case fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/installer_harness.h"
#include "langblock/translation_block.h"
#include "resources/prompt_ids.h"
#include "resources/start_dialog_ids.h"
#include "ui_driver.h"

#ifndef ZOL_SCREENSHOT_DIR
#define ZOL_SCREENSHOT_DIR "."
#endif

using zoltest::EntrySpec;

namespace {

constexpr DWORD kWait = 60000;  // generous: the suite may run under emulation

constexpr int kCaption = 0;  // the dialog's own caption
constexpr int kNoId = -1;    // a static without an id: looked for among all texts

// One translated text: the dialog (its resource name, the key's context),
// where the text shows, the English source and the translation. ASCII only,
// so the block's ANSI bytes read the same in any code page.
struct Label {
  const char *dialog;
  int id;
  const char *english;
  const char *translated;
};

const Label kLabels[] = {
    {"LICENSEDLG", kCaption, "License", "Lizenzvertrag"},
    {"LICENSEDLG", IDOK, "Accept", "Annehmen"},
    {"LICENSEDLG", IDCANCEL, "Decline", "Ablehnen"},
    {"STARTDLG", kCaption, "Tavlok self-extracting archive", "Selbstentpackendes Archiv"},
    {"STARTDLG", IDCANCEL, "Cancel", "Abbrechen"},
    {"STARTDLG", IDC_START_BROWSE, "Bro&wse...", "&Durchsuchen..."},
    {"REPLACEFILEDLG", kCaption, "Confirm file replace", "Datei ersetzen"},
    {"REPLACEFILEDLG", kNoId, "The following file already exists", "Diese Datei gibt es schon"},
    {"REPLACEFILEDLG", IDC_REPLACE_YES, "&Yes", "&Ja"},
    {"REPLACEFILEDLG", IDC_REPLACE_RENAME, "&Rename", "&Umbenennen"},
    {"REPLACEFILEDLG", IDC_REPLACE_CANCEL, "&Cancel", "Abb&ruch"},
    {"RENAMEDLG", kCaption, "Rename", "Neuer Name"},
    {"RENAMEDLG", kNoId, "Rename file", "Datei umbenennen"},
    {"RENAMEDLG", kNoId, "to", "in"},
    {"RENAMEDLG", IDOK, "OK", "Umbenennen"},
    {"RENAMEDLG", IDCANCEL, "Cancel", "Verwerfen"},
    {"GETPASSWORD1", kCaption, "Enter password", "Kennwort eingeben"},
    {"GETPASSWORD1", kNoId, "Enter password for the encrypted file",
     "Kennwort der verschluesselten Datei"},
    {"GETPASSWORD1", kNoId, "Password", "Kennwort"},
    {"GETPASSWORD1", IDOK, "OK", "Weiter"},
    {"GETPASSWORD1", IDCANCEL, "Cancel", "Auslassen"},
};

std::vector<const Label *> LabelsOf(const std::string &dialog) {
  std::vector<const Label *> labels;
  for (const Label &l : kLabels)
    if (dialog == l.dialog) labels.push_back(&l);
  return labels;
}

const Label &CaptionOf(const std::string &dialog) {
  for (const Label *l : LabelsOf(dialog))
    if (l->id == kCaption) return *l;
  ADD_FAILURE() << "no caption for " << dialog;
  return kLabels[0];
}

// The installer: the module, the block of every label, the archive.
std::wstring MakeTranslatedInstaller(Sandbox &box, const std::string &script,
                                     const std::vector<EntrySpec> &entries) {
  std::wstring plain = MakeInstaller(box, L"plain.exe", script, entries);
  zoltest::Bytes file = ReadBytes(plain);
  std::vector<std::string> lines;
  for (const Label &l : kLabels)
    lines.push_back(zoltest::TranslationLine('$', l.dialog, l.english, l.translated));
  size_t archive = zoltest::FindArchiveMarker(file);
  EXPECT_NE(archive, std::string::npos);
  return box.Put(L"setup.exe",
                 zoltest::InsertBlock(file, archive, zoltest::TranslationBlock(lines, false)));
}

// The installer's dialog with either its translated or its English caption,
// so that an untranslated dialog fails on its texts, not on a long wait.
HWND WaitForDialog(const std::string &dialog, DWORD processId) {
  const Label &caption = CaptionOf(dialog);
  DWORD start = GetTickCount();
  do {
    for (const char *text : {caption.translated, caption.english}) {
      HWND window = uidriver::WaitForWindow(L"#32770", Wide(text), 0, processId);
      if (window != nullptr) return window;
    }
    Sleep(50);
  } while (GetTickCount() - start < kWait);
  return nullptr;
}

std::wstring Text(HWND dialog, int id) {
  return uidriver::ControlText(uidriver::ControlById(dialog, id));
}

bool HasControlText(HWND dialog, const std::wstring &text) {
  for (const uidriver::ControlInfo &c : uidriver::ListControls(dialog))
    if (c.text == text) return true;
  return false;
}

void ExpectTranslated(HWND window, const std::string &dialog) {
  for (const Label *l : LabelsOf(dialog)) {
    if (l->id == kCaption)
      EXPECT_EQ(Utf8(uidriver::WindowText(window)), l->translated) << "caption";
    else if (l->id == kNoId)
      EXPECT_TRUE(HasControlText(window, Wide(l->translated)))
          << "no text \"" << l->translated << "\"";
    else
      EXPECT_EQ(Utf8(Text(window, l->id)), l->translated) << "item " << l->id;
  }
}

// build/screenshots/translation_<dialog>.png, for a look at the texts.
void Screenshot(HWND window, const std::string &dialog) {
  std::wstring path = Wide(std::string(ZOL_SCREENSHOT_DIR) + "/translation_" + dialog + ".png");
  for (wchar_t &c : path)
    if (c == L'/') c = L'\\';
  EXPECT_TRUE(uidriver::SaveWindowPng(window, L"Z:" + path)) << "screenshot";
}

// A dialog on the way, left with one of its buttons.
struct Step {
  const char *dialog;
  int button;
};

bool Take(const Step &step, DWORD processId) {
  HWND window = WaitForDialog(step.dialog, processId);
  if (window == nullptr) {
    ADD_FAILURE() << "no " << step.dialog;
    return false;
  }
  if (!uidriver::ClickButton(window, step.button, kWait) ||
      !uidriver::WaitForWindowGone(window, kWait)) {
    ADD_FAILURE() << step.dialog << " stayed after a click on " << step.button;
    return false;
  }
  return true;
}

struct Case {
  const char *dialog;  // the one whose texts are checked
  std::string script;
  std::vector<EntrySpec> entries;
  bool existing;              // the destination already holds a.txt
  const wchar_t *switches;
  std::vector<Step> before;   // the dialogs on the way to it
  std::vector<Step> after;    // from the dialog itself to the end of the run
  int exitCode;
};

EntrySpec Encrypted(const std::string &name) {
  EntrySpec e = zoltest::StoredFile(name, "cipher text");
  e.flags |= zoltest::kEntryEncrypted;
  return e;
}

void RunCase(const Case &c) {
  Sandbox box(std::string("tr-") + c.dialog);
  if (c.existing) box.PutInDest(L"a.txt", "old a");
  std::wstring exe = MakeTranslatedInstaller(box, c.script, c.entries);
  InstallerProcess installer(exe, std::wstring(c.switches) + L" -d" + NoSlash(box.dest));
  ASSERT_TRUE(installer.started());
  for (const Step &step : c.before)
    if (!Take(step, installer.id())) return;
  HWND dialog = WaitForDialog(c.dialog, installer.id());
  ASSERT_NE(dialog, nullptr);
  ExpectTranslated(dialog, c.dialog);
  Screenshot(dialog, c.dialog);
  for (const Step &step : c.after)
    if (!Take(step, installer.id())) return;
  EXPECT_EQ(installer.Finish(), c.exitCode);
}

}  // namespace

TEST(TranslatedDialogs, EachDialogTakesItsOwnEntries) {
  uidriver::LetWineDrawCaptions();  // title bars in the screenshots
  const std::vector<EntrySpec> newA = {zoltest::StoredFile("a.txt", "new a")};
  const Case cases[] = {
      // An empty License value keeps the template's caption, which the
      // block translates.
      {"LICENSEDLG", "License=\r\n{\r\nThe licence text\r\n}\r\n", newA, false, L"", {},
       {{"LICENSEDLG", IDCANCEL}}, 255},
      {"STARTDLG", "", newA, false, L"", {}, {{"STARTDLG", IDCANCEL}}, 255},
      {"REPLACEFILEDLG", "Overwrite=0\r\n", newA, true, L"-s2", {},
       {{"REPLACEFILEDLG", IDC_REPLACE_CANCEL}}, 255},
      // Rename, then Cancel: the replace prompt comes again.
      {"RENAMEDLG", "", newA, true, L"-s2", {{"REPLACEFILEDLG", IDC_REPLACE_RENAME}},
       {{"RENAMEDLG", IDCANCEL}, {"REPLACEFILEDLG", IDC_REPLACE_CANCEL}}, 255},
      // A refused password ends the archive with nothing extracted: 10.
      {"GETPASSWORD1", "", {Encrypted("secret.txt")}, false, L"-s2", {},
       {{"GETPASSWORD1", IDCANCEL}}, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dialog);
    RunCase(c);
  }
}
