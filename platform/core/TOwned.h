// The owner of one C object, freed once when the owner goes; free of GLib, for the GTK-free code.
#pragma once

#include <cstdlib>
#include <utility>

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

inline void FreeMalloced(char* Text) noexcept {
  std::free(Text);
}

// Text from malloc, as realpath returns it.
using TMallocText = TOwned<char, FreeMalloced>;
