// The COM site through which the HTML comment view hosts the system
// web-browser control in its window: client site, in-place site, in-place
// frame and an IDispatch without ambient properties, over one reference
// count. Also wraps the calls that create, place, show, activate and close
// the control. Every call arrives on the user-interface thread.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleidl.h>
#include <ocidl.h>

class BrowserHostSite final : public IOleClientSite,
                              public IOleInPlaceSite,
                              public IOleInPlaceFrame,
                              public IDispatch {
 public:
  // Count 1 (the creator's reference), no host window, no control.
  BrowserHostSite();

  // ---- IUnknown, one answer for all four interfaces ----
  STDMETHODIMP QueryInterface(REFIID riid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ---- IOleClientSite ----
  STDMETHODIMP SaveObject() override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker **moniker) override;
  STDMETHODIMP GetContainer(IOleContainer **container) override;
  STDMETHODIMP ShowObject() override;
  STDMETHODIMP OnShowWindow(BOOL show) override;
  STDMETHODIMP RequestNewObjectLayout() override;

  // ---- IOleWindow (shared by the in-place site and frame) ----
  STDMETHODIMP GetWindow(HWND *window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

  // ---- IOleInPlaceSite ----
  STDMETHODIMP CanInPlaceActivate() override;
  STDMETHODIMP OnInPlaceActivate() override;
  STDMETHODIMP OnUIActivate() override;
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document,
                                LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override;
  STDMETHODIMP Scroll(SIZE extent) override;
  STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
  STDMETHODIMP OnInPlaceDeactivate() override;
  STDMETHODIMP DiscardUndoState() override;
  STDMETHODIMP DeactivateAndUndo() override;
  STDMETHODIMP OnPosRectChange(LPCRECT position) override;

  // ---- IOleInPlaceUIWindow / IOleInPlaceFrame ----
  STDMETHODIMP GetBorder(LPRECT border) override;
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR name) override;
  STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
  STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
  STDMETHODIMP RemoveMenus(HMENU shared) override;
  STDMETHODIMP SetStatusText(LPCOLESTR text) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message, WORD id) override;

  // ---- IDispatch: no ambient property is supported ----
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale,
                             DISPID *ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params,
                      VARIANT *result, EXCEPINFO *exception, UINT *argumentError) override;

  // ---- Owner side ----
  // progId is a ProgID ("Shell.Explorer") or a class identifier in braces.
  void CreateControl(const wchar_t *progId);
  void SetControlVisible(bool show);
  void ActivateControlUi(bool flag);
  void SetControlRect(LONG left, LONG top, LONG right, LONG bottom);
  // With a reference added, or null.
  IUnknown *GetControl();
  void CloseControl();

  LONG refCount;
  HWND hostWindow;  // the view window, set by the creator
  IUnknown *control;
  RECT posRect;  // the control's rectangle in the host window

 private:
  // Only Release destroys the object.
  ~BrowserHostSite();
  void DoVerbOnControl(LONG verb, const RECT *rect);
};
