// Decodes the saved-file preview's pictures in helper processes (qelzarnik-decode), so that no
// file keeps the GUI thread waiting and none can hold the program's memory: each decode has a
// process of its own, with a limit on its address space and its time, and is killed when it is
// given up. Only the latest request is answered.
#pragma once

#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "PictureLoaders.h"

class TPictureDecoder {
 public:
  // Picture is empty when the file could not be decoded in time.
  using TDone = std::function<void(const Glib::RefPtr<Gdk::Pixbuf>& Picture)>;

  TPictureDecoder();
  // Kills the running helper; Done never runs.
  ~TPictureDecoder();
  TPictureDecoder(const TPictureDecoder&) = delete;
  TPictureDecoder& operator=(const TPictureDecoder&) = delete;

  // Decodes Path by Route in a new helper process. Done runs later on the default main
  // context, once, unless another Start or Cancel comes first: then the helper is killed at
  // once and Done never runs. A helper still running after TimeLimitMs is killed and Done gets
  // no picture; so it does when the helper fails, crashes or is ended by its limits.
  void Start(TPictureRoute Route, const std::string& Path, TDone Done);
  // Forgets the pending request and kills its helper: its Done never runs.
  void Cancel();
  bool Pending() const;

  unsigned TimeLimitMs = 5000;
  // The helper's address space (RLIMIT_AS); its processor time is bounded by the time limit.
  std::uint64_t MemoryLimitBytes = std::uint64_t(1) << 30;

  // The helper's executable: beside the running program's, else the one of the build tree.
  static const std::string& HelperPath();

 private:
  struct TJob;
  struct TState;
  struct TDelivery;
  static void Finish(const std::shared_ptr<TState>& State, const std::shared_ptr<TJob>& Job,
                     GdkPixbuf* Picture);
  std::shared_ptr<TState> FState;
};
