// Owners of GLib and WebKit C objects: each frees its object once when it goes and cannot be
// copied, so no path through the code forgets a free or frees twice.
#pragma once

#include <glib-object.h>

#include <utility>
#include <vector>

// Holds one reference (or the only copy) of a C object and drops it with Free.
template <class T, auto Free>
class TOwned {
 public:
  TOwned() noexcept = default;
  explicit TOwned(T* Object) noexcept : FObject(Object) {}
  TOwned(TOwned&& Other) noexcept : FObject(Other.Release()) {}
  TOwned& operator=(TOwned&& Other) noexcept {
    Reset(Other.Release());
    return *this;
  }
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;
  ~TOwned() { Reset(); }

  T* Get() const noexcept { return FObject; }
  explicit operator bool() const noexcept { return FObject != nullptr; }
  T* Release() noexcept { return std::exchange(FObject, nullptr); }
  void Reset(T* Object = nullptr) noexcept {
    if (T* Old = std::exchange(FObject, Object)) Free(Old);
  }
  // For a call that hands out an object through a pointer to a pointer (GError**).
  T** Out() noexcept {
    Reset();
    return &FObject;
  }

 private:
  T* FObject = nullptr;
};

using TGError = TOwned<GError, g_error_free>;
using TGUri = TOwned<GUri, g_uri_unref>;
using TGBytes = TOwned<GBytes, g_bytes_unref>;
using TGText = TOwned<char, g_free>;
template <class T>
using TGObject = TOwned<T, g_object_unref>;

// A reference to a GObject with the handlers connected to it through this owner: they are
// disconnected before the reference is dropped.
template <class T>
class TGObjectRef {
 public:
  TGObjectRef() noexcept = default;
  // Takes over a reference the caller holds.
  explicit TGObjectRef(T* Object) noexcept : FObject(Object) {}
  TGObjectRef(const TGObjectRef&) = delete;
  TGObjectRef& operator=(const TGObjectRef&) = delete;
  ~TGObjectRef() { Disconnect(); }

  T* Get() const noexcept { return FObject.Get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(FObject); }

  // Handler is a function or a lambda without captures; Data is what it receives last.
  template <class TFn>
  void Connect(const char* Signal, TFn Handler, gpointer Data) {
    FHandlers.push_back(
        g_signal_connect(FObject.Get(), Signal, reinterpret_cast<GCallback>(+Handler), Data));
  }
  void Disconnect() noexcept {
    for (const gulong Id : FHandlers) g_signal_handler_disconnect(FObject.Get(), Id);
    FHandlers.clear();
  }

 private:
  TGObject<T> FObject;
  std::vector<gulong> FHandlers;
};
