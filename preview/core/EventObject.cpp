/*
 * Implements a reference-counted sink around one stored handler: QueryInterface and AddRef take
 * references, Release gives them back, and Invoke runs the handler.
 */
#include "EventObject.h"

TEventObject* TEventObject::CreateWithHandler(TObjectProcedure OnEvent) {
  return new TEventObject(std::move(OnEvent));
}

HRESULT TEventObject::QueryInterface(const TGuid& Iid, void** Obj) {
  if (!Obj) return E_POINTER;
  if (Iid == IID_IUnknown || Iid == IID_IDispatch) {
    *Obj = static_cast<IDispatch*>(this);
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

uint32_t TEventObject::AddRef() {
  return ++FRefCount;
}

uint32_t TEventObject::Release() {
  // Count is a local copy because FRefCount is gone after the delete.
  const uint32_t Count = --FRefCount;
  if (Count == 0) delete this;
  return Count;
}

HRESULT TEventObject::GetTypeInfoCount(uint32_t*) {
  return E_NOTIMPL;
}

HRESULT TEventObject::GetTypeInfo(uint32_t, uint32_t, void**) {
  return E_NOTIMPL;
}

HRESULT TEventObject::GetIDsOfNames(const TGuid&, const char* const*, uint32_t, uint32_t,
                                    TDispId*) {
  return E_NOTIMPL;
}

// At count 0 no temporary reference is taken: going 0 to 1 and back would delete the sink.
HRESULT TEventObject::Invoke(TDispId DispId, const TGuid&, uint32_t, uint16_t, void*, void*, void*,
                             uint32_t*) {
  if (DispId != 0) return E_NOTIMPL;
  // The handler may run the main loop, where the document can let this sink go: keep it alive
  // until the handler has returned.
  TInterfacePtr<IDispatch> Self(FRefCount != 0 ? this : nullptr);
  if (FOnEvent) FOnEvent();
  return S_OK;
}
