// An in-process stand-in for the web-browser control: a COM object with the
// interfaces the host site and the view call, each of which can be refused,
// that logs every call it receives and behaves like a control towards its
// client site (keeps a reference to it until told to let go, asks for the
// window context when activated). Registered with CoRegisterClassObject, so
// CoCreateInstance finds it like the real control.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "interface_stubs.h"

// {6B8D3C51-2E0A-4F4B-9C61-0D5A8F1E7A21}
extern const CLSID kFakeControlClsid;
// The class of the system's web-browser control ("Shell.Explorer").
extern const CLSID kWebBrowserClsid;
// The class of the system's HTML document.
extern const CLSID kHtmlDocumentClsid;

// What the next controls answer and do; reset by FakeBrowserConfig::Reset.
struct FakeBrowserConfig {
  bool oleObject = true;
  bool inPlaceObject = true;
  bool persistStreamInit = true;
  bool webBrowser = true;
  // get_Document gives no document this many times first (-1: never).
  int documentAfterTries = 0;
  bool documentPersist = true;  // the document answers IPersistStreamInit
  HRESULT documentInitNew = S_OK;
  HRESULT documentLoad = S_OK;
  // get_ReadyState reports complete after this many calls.
  int completeAfterTries = 0;

  // Shared by every control created from now on.
  std::vector<std::string> log;
  std::vector<unsigned char> loadedBytes;  // the stream a document took
  int liveControls = 0;
  int liveDocuments = 0;
  int createdControls = 0;
  // What the control saw through its client site at in-place activation.
  IOleInPlaceFrame *contextFrame = nullptr;  // not owned; compared only
  RECT contextPosition = {};
  RECT contextClip = {};
  OLEINPLACEFRAMEINFO contextFrameInfo = {};
  HWND siteWindow = nullptr;
  IOleClientSite *heldSite = nullptr;  // the client site the last control holds
  VARIANT zoomArgument = {};

  static FakeBrowserConfig &Get();
  void Reset() { *this = FakeBrowserConfig(); }
  bool Logged(const std::string &entry) const;
  std::string Joined() const;
};

// Registers the fake class under a class identifier for the life of the object.
class FakeBrowserRegistration {
 public:
  explicit FakeBrowserRegistration(const CLSID &clsid);
  ~FakeBrowserRegistration();
  bool ok() const { return cookie_ != 0; }

 private:
  DWORD cookie_ = 0;
};
