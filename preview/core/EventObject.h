// The document event sink: the smallest dispatch object that stands in a document's click
// property and passes each call at dispatch id 0 on to one handler.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

using TDispId = int32_t;

struct TGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  friend bool operator==(const TGuid&, const TGuid&) = default;
};

inline constexpr TGuid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr TGuid IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr TGuid IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Reference counting and interface lookup.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(const TGuid& Iid, void** Obj) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Late-bound calls by dispatch id. Type information, names, parameters, results and exception
// records are opaque here: the program's sinks take no arguments and give no results.
class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(uint32_t* Count) = 0;
  virtual HRESULT GetTypeInfo(uint32_t Index, uint32_t Lcid, void** TypeInfo) = 0;
  virtual HRESULT GetIDsOfNames(const TGuid& Iid, const char* const* Names, uint32_t NameCount,
                                uint32_t Lcid, TDispId* DispIds) = 0;
  virtual HRESULT Invoke(TDispId DispId, const TGuid& Iid, uint32_t Lcid, uint16_t Flags,
                         void* Params, void* VarResult, void* ExcepInfo, uint32_t* ArgErr) = 0;

  HRESULT Invoke(TDispId DispId) {
    return Invoke(DispId, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }

 protected:
  ~IDispatch() = default;
};

// Holds one reference to an interface; copying adds one, destruction and reset release it.
template <class T>
class TInterfacePtr {
 public:
  TInterfacePtr() = default;
  TInterfacePtr(std::nullptr_t) {}
  // Takes a new reference to P.
  explicit TInterfacePtr(T* P) : FPtr(P) {
    if (FPtr) FPtr->AddRef();
  }
  TInterfacePtr(const TInterfacePtr& Other) : TInterfacePtr(Other.FPtr) {}
  TInterfacePtr(TInterfacePtr&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  ~TInterfacePtr() { reset(); }

  TInterfacePtr& operator=(TInterfacePtr Other) noexcept {
    std::swap(FPtr, Other.FPtr);
    return *this;
  }

  void reset() {
    if (T* P = std::exchange(FPtr, nullptr)) P->Release();
  }
  T* get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  T* FPtr = nullptr;
};

// A method pointer: a handler without arguments or result. The sink holds no reference to the
// handler's object, which must outlive every document that holds a sink for it.
using TObjectProcedure = std::function<void()>;

class TEventObject final : public IDispatch {
 public:
  // A new sink with a reference count of 0; the creator takes the first reference by asking it
  // for IDispatch (or by putting it into a TInterfacePtr).
  static TEventObject* CreateWithHandler(TObjectProcedure OnEvent);

  TEventObject(const TEventObject&) = delete;
  TEventObject& operator=(const TEventObject&) = delete;

  // Answers IID_IUnknown and IID_IDispatch.
  HRESULT QueryInterface(const TGuid& Iid, void** Obj) override;
  uint32_t AddRef() override;
  // The last release frees the sink.
  uint32_t Release() override;

  // E_NOTIMPL; nothing is written.
  HRESULT GetTypeInfoCount(uint32_t* Count) override;
  HRESULT GetTypeInfo(uint32_t Index, uint32_t Lcid, void** TypeInfo) override;
  HRESULT GetIDsOfNames(const TGuid& Iid, const char* const* Names, uint32_t NameCount,
                        uint32_t Lcid, TDispId* DispIds) override;

  // Dispatch id 0 calls the handler when one is set and answers S_OK; any other id answers
  // E_NOTIMPL and calls nothing. The other arguments are ignored and nothing is written.
  // The handler must let no exception escape; one that does passes through to the caller.
  HRESULT Invoke(TDispId DispId, const TGuid& Iid, uint32_t Lcid, uint16_t Flags, void* Params,
                 void* VarResult, void* ExcepInfo, uint32_t* ArgErr) override;
  using IDispatch::Invoke;

 private:
  explicit TEventObject(TObjectProcedure OnEvent) : FOnEvent(std::move(OnEvent)) {}
  ~TEventObject() = default;

  const TObjectProcedure FOnEvent;
  uint32_t FRefCount = 0;
};
