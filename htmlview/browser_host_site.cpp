// The browser host site (see the header).
#include "htmlview/browser_host_site.h"

#include <new>

// The count starts at 1 for the creator's reference, and posRect stays the empty rectangle until
// SetControlRect gives it a size.
BrowserHostSite::BrowserHostSite() : refCount(1), hostWindow(nullptr), control(nullptr), posRect{0, 0, 0, 0} {}

BrowserHostSite::~BrowserHostSite() {
  // This releases the control only when CloseControl has not already released it and set it to
  // null; the destructor runs only from Release when the count reaches zero.
  if (control != nullptr) control->Release();
}

// ---- IUnknown ----

STDMETHODIMP BrowserHostSite::QueryInterface(REFIID riid, void **out) {
  if (out == nullptr) return E_POINTER;
  // Each interface is cast to its own base so the caller gets the matching vtable, and IUnknown
  // always comes back as the IOleClientSite pointer, so every request for IUnknown yields the same
  // address.
  if (IsEqualIID(riid, IID_IOleClientSite)) {
    *out = static_cast<IOleClientSite *>(this);
  } else if (IsEqualIID(riid, IID_IOleInPlaceSite)) {
    *out = static_cast<IOleInPlaceSite *>(this);
  } else if (IsEqualIID(riid, IID_IOleInPlaceFrame)) {
    *out = static_cast<IOleInPlaceFrame *>(this);
  } else if (IsEqualIID(riid, IID_IDispatch)) {
    *out = static_cast<IDispatch *>(this);
  } else if (IsEqualIID(riid, IID_IUnknown)) {
    *out = static_cast<IOleClientSite *>(this);
  } else {
    // IOleWindow and IOleInPlaceUIWindow too: the control asks for what it uses.
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Each successful answer hands out one reference, which the caller must release.
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserHostSite::AddRef() { return ULONG(++refCount); }

STDMETHODIMP_(ULONG) BrowserHostSite::Release() {
  LONG count = --refCount;
  // The count is copied into a local first, because members must not be read after delete.
  if (count == 0) delete this;
  return ULONG(count);
}

// ---- IOleClientSite ----

STDMETHODIMP BrowserHostSite::SaveObject() { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::GetMoniker(DWORD, DWORD, IMoniker **) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::GetContainer(IOleContainer **) { return E_NOINTERFACE; }
STDMETHODIMP BrowserHostSite::ShowObject() { return S_OK; }
STDMETHODIMP BrowserHostSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP BrowserHostSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// ---- IOleWindow ----

STDMETHODIMP BrowserHostSite::GetWindow(HWND *window) {
  // When the host window does not exist (or no longer exists), this returns S_FALSE and leaves
  // *window untouched, before the pointer is even checked.
  if (!IsWindow(hostWindow)) return S_FALSE;
  if (window == nullptr) return E_POINTER;
  *window = hostWindow;
  return S_OK;
}

STDMETHODIMP BrowserHostSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// ---- IOleInPlaceSite ----

STDMETHODIMP BrowserHostSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserHostSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserHostSite::OnUIActivate() { return S_OK; }

STDMETHODIMP BrowserHostSite::GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO frameInfo) {
  // The frame handed back is this object, with a reference added for the caller to release; there
  // is no separate document window, so that is null.
  if (frame != nullptr) {
    *frame = static_cast<IOleInPlaceFrame *>(this);
    AddRef();
  }
  if (document != nullptr) *document = nullptr;
  RECT client = {0, 0, 0, 0};
  // Position and clip are both the whole client area, so a 400x300 host gives {0,0,400,300} for
  // each; if GetClientRect fails, both stay zero.
  GetClientRect(hostWindow, &client);
  if (position != nullptr) *position = client;
  if (clip != nullptr) *clip = client;
  if (frameInfo != nullptr) {
    frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = hostWindow;
    // There is no accelerator table, so the count is zero.
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP BrowserHostSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP BrowserHostSite::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::DeactivateAndUndo() { return E_NOTIMPL; }
// The view keeps the control at the size of its window.
STDMETHODIMP BrowserHostSite::OnPosRectChange(LPCRECT) { return S_OK; }

// ---- IOleInPlaceFrame: no borders, menus or status bar ----

STDMETHODIMP BrowserHostSite::GetBorder(LPRECT) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::SetActiveObject(IOleInPlaceActiveObject *, LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP BrowserHostSite::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

// ---- IDispatch ----

STDMETHODIMP BrowserHostSite::GetTypeInfoCount(UINT *) { return E_NOTIMPL; }
STDMETHODIMP BrowserHostSite::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }

STDMETHODIMP BrowserHostSite::GetIDsOfNames(REFIID, LPOLESTR *, UINT count, LCID, DISPID *ids) {
  // Every name lookup fails, and the first id is marked unknown, so no ambient property is ever
  // found.
  if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP BrowserHostSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                     UINT *) {
  // Every dispid is answered as missing.
  return DISP_E_MEMBERNOTFOUND;
}

// ---- Owner side ----

void BrowserHostSite::CreateControl(const wchar_t *progId) {
  CLSID classId;
  // CLSIDFromString takes a ProgID or a braced class identifier and needs a non-const pointer; if
  // it fails, nothing is created.
  if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(progId), &classId))) return;
  // The HRESULT is not kept: success is judged only by control being non-null afterwards.
  CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                   reinterpret_cast<void **>(&control));
  if (control == nullptr) return;
  IOleObject *object = nullptr;
  if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object))) || object == nullptr)
    return;
  // The control gets this site first, and then InitNew gives it empty state; if either interface
  // is missing, the control stays created but the remaining steps are skipped.
  object->SetClientSite(static_cast<IOleClientSite *>(this));
  object->Release();
  IPersistStreamInit *persist = nullptr;
  if (FAILED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void **>(&persist))) ||
      persist == nullptr)
    return;
  persist->InitNew();
  persist->Release();
}

// control is not checked here; the one caller, ActivateControlUi, returns early when it is null.
void BrowserHostSite::DoVerbOnControl(LONG verb, const RECT *rect) {
  IOleObject *object = nullptr;
  if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object))) || object == nullptr)
    return;
  object->DoVerb(verb, nullptr, static_cast<IOleClientSite *>(this), 0, hostWindow, rect);
  object->Release();
}

void BrowserHostSite::SetControlVisible(bool show) {
  if (control == nullptr) return;
  IOleObject *object = nullptr;
  if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object))) || object == nullptr)
    return;
  IOleClientSite *site = static_cast<IOleClientSite *>(this);
  if (show) {
    // In-place activation comes first and the show verb second, both using posRect, which stays
    // zero-sized until SetControlRect has been called.
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, hostWindow, &posRect);
    object->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, hostWindow, &posRect);
  } else {
    object->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, hostWindow, nullptr);
  }
  object->Release();
}

void BrowserHostSite::ActivateControlUi(bool flag) {
  // A false flag does nothing; nothing here deactivates the UI.
  if (control == nullptr || !flag) return;
  DoVerbOnControl(OLEIVERB_UIACTIVATE, &posRect);
}

void BrowserHostSite::SetControlRect(LONG left, LONG top, LONG right, LONG bottom) {
  // The rectangle is stored even without a control, so later verbs use it;
  // SetControlRect(0,0,640,480) makes posRect {0,0,640,480}.
  posRect = RECT{left, top, right, bottom};
  if (control == nullptr) return;
  IOleInPlaceObject *inPlace = nullptr;
  if (FAILED(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inPlace))) ||
      inPlace == nullptr)
    return;
  // The same rectangle serves as both position and clip.
  inPlace->SetObjectRects(&posRect, &posRect);
  inPlace->Release();
}

IUnknown *BrowserHostSite::GetControl() {
  // The caller owns the added reference and must release it.
  if (control != nullptr) control->AddRef();
  return control;
}

void BrowserHostSite::CloseControl() {
  if (control == nullptr) return;
  IOleObject *object = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object))) && object != nullptr) {
    // The control is closed without saving and its site is detached before in-place deactivation;
    // each step is skipped when its interface is missing.
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object->Release();
  }
  IOleInPlaceObject *inPlace = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inPlace))) &&
      inPlace != nullptr) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  IUnknown *released = control;
  // control is cleared before the final Release, so a later CloseControl returns at once and the
  // destructor does not release it a second time.
  control = nullptr;
  released->Release();
}
