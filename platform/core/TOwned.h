// The owner of one C object, freed once when the owner goes; free of GLib, for the GTK-free code.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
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

inline void CloseDir(DIR* Dir) noexcept {
  closedir(Dir);
}

// A folder listing from opendir.
using TDir = TOwned<DIR, CloseDir>;

inline void CloseFile(std::FILE* File) noexcept {
  std::fclose(File);
}

// A stream from fopen, for reading: a failure of the close has nothing left to report.
using TCFile = TOwned<std::FILE, CloseFile>;

// The owner of one file descriptor, closed once when the owner goes (-1 holds none).
class TFd {
 public:
  TFd() noexcept = default;
  explicit TFd(int Fd) noexcept : FFd(Fd) {}
  TFd(TFd&& Other) noexcept : FFd(Other.Release()) {}
  TFd& operator=(TFd&& Other) noexcept {
    Reset(Other.Release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }

  int Get() const noexcept { return FFd; }
  explicit operator bool() const noexcept { return FFd >= 0; }
  int Release() noexcept { return std::exchange(FFd, -1); }
  void Reset(int Fd = -1) noexcept {
    if (const int Old = std::exchange(FFd, Fd); Old >= 0) close(Old);
  }

 private:
  int FFd = -1;
};
