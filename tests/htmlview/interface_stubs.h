// Generated from the mingw-w64 interface headers: every method of each
// interface answers E_NOTIMPL, so a test fake overrides only what it needs.
// IUnknown is left to the fake.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>

// Implements every IWebBrowser2 method, including the four inherited from IDispatch, as a bare
// E_NOTIMPL return that neither reads its arguments nor writes its out-parameters. QueryInterface,
// AddRef and Release stay pure virtual, so the class is abstract: a fake has to derive from it and
// supply reference counting and interface lookup itself. Any method the fake does not override
// reports not implemented to the view under test.
class WebBrowserStubs : public IWebBrowser2 {
 public:
  // The IDispatch methods answer E_NOTIMPL too, so a caller working through dispatch IDs gets no
  // type information and no call, and *pctinfo, *ppTInfo, rgDispId and pVarResult keep whatever
  // the caller put there.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount( UINT *pctinfo) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo( UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames( REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke( DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoHome( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoSearch( ) override { return E_NOTIMPL; }
  // The view tests expect Navigate(about:blank) in the fake's log before the document is loaded,
  // and none at all when the control lacks the browser interface. A fake has to override this to
  // record it, because this stub only returns.
  HRESULT STDMETHODCALLTYPE Navigate( BSTR URL, VARIANT *Flags, VARIANT *TargetFrameName, VARIANT *PostData, VARIANT *Headers) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Refresh( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Refresh2( VARIANT *Level) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Application( IDispatch **ppDisp) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Parent( IDispatch **ppDisp) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Container( IDispatch **ppDisp) override { return E_NOTIMPL; }
  // As with every getter here, *ppDisp is left unwritten. A caller that ignores the E_NOTIMPL and
  // reads the pointer anyway gets whatever it held before the call.
  HRESULT STDMETHODCALLTYPE get_Document( IDispatch **ppDisp) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TopLevelContainer( VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Type( BSTR *Type) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Left( LONG *pl) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Left( LONG Left) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Top( LONG *pl) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Top( LONG Top) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Width( LONG *pl) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Width( LONG Width) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Height( LONG *pl) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Height( LONG Height) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocationName( BSTR *LocationName) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocationURL( BSTR *LocationURL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Busy( VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Quit( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClientToWindow( int *pcx, int *pcy) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PutProperty( BSTR Property, VARIANT vtValue) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetProperty( BSTR Property, VARIANT *pvtValue) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Name( BSTR *Name) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HWND( SHANDLE_PTR *pHWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FullName( BSTR *FullName) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Path( BSTR *Path) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Visible( VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Visible( VARIANT_BOOL Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusBar( VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusBar( VARIANT_BOOL Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusText( BSTR *StatusText) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusText( BSTR StatusText) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ToolBar( int *Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ToolBar( int Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MenuBar( VARIANT_BOOL *Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_MenuBar( VARIANT_BOOL Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FullScreen( VARIANT_BOOL *pbFullScreen) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FullScreen( VARIANT_BOOL bFullScreen) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate2( VARIANT *URL, VARIANT *Flags, VARIANT *TargetFrameName, VARIANT *PostData, VARIANT *Headers) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryStatusWB( OLECMDID cmdID, OLECMDF *pcmdf) override { return E_NOTIMPL; }
  // The view tests look for ExecWB(63,2) only at display scales other than 100, and only once the
  // ready state has reached complete. A fake that overrides this stub records the command, the
  // option and pvaIn; this stub leaves pvaOut untouched.
  HRESULT STDMETHODCALLTYPE ExecWB( OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT *pvaIn, VARIANT *pvaOut) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ShowBrowserBar( VARIANT *pvaClsid, VARIANT *pvarShow, VARIANT *pvarSize) override { return E_NOTIMPL; }
  // The zoom test makes the fake report completion only after three tries and then expects that
  // count back at zero. This shows the view polls this getter until it sees READYSTATE_COMPLETE.
  // Left as a stub, *plReadyState is never set.
  HRESULT STDMETHODCALLTYPE get_ReadyState( READYSTATE *plReadyState) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Offline( VARIANT_BOOL *pbOffline) override { return E_NOTIMPL; }
  // The view tests expect put_Offline(-1) in the log before any page is loaded.
  HRESULT STDMETHODCALLTYPE put_Offline( VARIANT_BOOL bOffline) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Silent( VARIANT_BOOL *pbSilent) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Silent( VARIANT_BOOL bSilent) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser( VARIANT_BOOL *pbRegister) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser( VARIANT_BOOL bRegister) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget( VARIANT_BOOL *pbRegister) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget( VARIANT_BOOL bRegister) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TheaterMode( VARIANT_BOOL *pbRegister) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_TheaterMode( VARIANT_BOOL bRegister) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AddressBar( VARIANT_BOOL *Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AddressBar( VARIANT_BOOL Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Resizable( VARIANT_BOOL *Value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Resizable( VARIANT_BOOL Value) override { return E_NOTIMPL; }
};

// Stubs for the embedding side of the control. The view tests expect teardown in the order Close,
// SetClientSite with no site, UIDeactivate, InPlaceDeactivate. A fake therefore overrides Close
// and SetClientSite here and the other two in InPlaceObjectStubs. IUnknown is again left pure
// virtual.
class OleObjectStubs : public IOleObject {
 public:
  // The view tests log this call as SetClientSite(none) during teardown, after Close and before
  // the in-place deactivation. This stub keeps no reference to pClientSite.
  HRESULT STDMETHODCALLTYPE SetClientSite( IOleClientSite *pClientSite) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClientSite( IOleClientSite **ppClientSite) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHostNames( LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override { return E_NOTIMPL; }
  // The view tests expect Close(1) as the first entry of the teardown log, before the site is
  // removed.
  HRESULT STDMETHODCALLTYPE Close( DWORD dwSaveOption) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMoniker( DWORD dwWhichMoniker, IMoniker *pmk) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker( DWORD dwAssign, DWORD dwWhichMoniker, IMoniker **ppmk) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData( IDataObject *pDataObject, WINBOOL fCreation, DWORD dwReserved) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData( DWORD dwReserved, IDataObject **ppDataObject) override { return E_NOTIMPL; }
  // hwndParent and lprcPosRect are ignored here. A fake that needs the host window or the position
  // rectangle must override this.
  HRESULT STDMETHODCALLTYPE DoVerb( LONG iVerb, LPMSG lpmsg, IOleClientSite *pActiveSite, LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumVerbs( IEnumOLEVERB **ppEnumOleVerb) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsUpToDate( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUserClassID( CLSID *pClsid) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUserType( DWORD dwFormOfType, LPOLESTR *pszUserType) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetExtent( DWORD dwDrawAspect, SIZEL *psizel) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtent( DWORD dwDrawAspect, SIZEL *psizel) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise( IAdviseSink *pAdvSink, DWORD *pdwConnection) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise( DWORD dwConnection) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise( IEnumSTATDATA **ppenumAdvise) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus( DWORD dwAspect, DWORD *pdwStatus) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetColorScheme( LOGPALETTE *pLogpal) override { return E_NOTIMPL; }
};

// In-place stubs. The teardown the view tests expect ends with UIDeactivate and then
// InPlaceDeactivate, after the control has been closed and its site removed.
class InPlaceObjectStubs : public IOleInPlaceObject {
 public:
  HRESULT STDMETHODCALLTYPE GetWindow( HWND *phwnd) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp( WINBOOL fEnterMode) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate( ) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UIDeactivate( ) override { return E_NOTIMPL; }
  // Both rectangles are ignored. A fake that does not override this stub will not follow the view
  // window's position or size.
  HRESULT STDMETHODCALLTYPE SetObjectRects( LPCRECT lprcPosRect, LPCRECT lprcClipRect) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo( ) override { return E_NOTIMPL; }
};

// Document loading goes through this interface, and the view tests expect InitNew before Load.
// When the fake's document lacks the interface, or InitNew or Load fails, the view keeps the plain
// text: no view window is left, and no live control or document remains.
class PersistStreamInitStubs : public IPersistStreamInit {
 public:
  HRESULT STDMETHODCALLTYPE GetClassID( CLSID *pClassID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsDirty( ) override { return E_NOTIMPL; }
  // pStm is neither read nor released here. A fake's Load reads the page block, which the view
  // tests find begins with a UTF-8 byte-order mark.
  HRESULT STDMETHODCALLTYPE Load( LPSTREAM pStm) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save( LPSTREAM pStm, WINBOOL fClearDirty) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSizeMax( ULARGE_INTEGER *pCbSize) override { return E_NOTIMPL; }
  // In the view tests, a failing InitNew keeps Load from being called at all, and the plain text
  // stays in the control.
  HRESULT STDMETHODCALLTYPE InitNew( ) override { return E_NOTIMPL; }
};

