// Decodes the saved-file preview's pictures on worker threads, so that no file keeps the GUI
// thread waiting. Only the latest request is answered.
#pragma once

#include <gdkmm/pixbuf.h>

#include <functional>
#include <memory>
#include <string>

#include "PictureLoaders.h"

class TPictureDecoder {
 public:
  // Picture is empty when the file could not be decoded in time.
  using TDone = std::function<void(const Glib::RefPtr<Gdk::Pixbuf>& Picture)>;

  TPictureDecoder();
  // Drops the pending request; a running worker ends on its own and its picture is freed.
  ~TPictureDecoder();
  TPictureDecoder(const TPictureDecoder&) = delete;
  TPictureDecoder& operator=(const TPictureDecoder&) = delete;

  // Decodes Path by Route on a worker. Done runs later on the default main context, once,
  // unless another Start or Cancel comes first: then it never runs. A decode that takes more
  // than TimeLimitMs is given up (Done gets no picture); a worker that cannot be stopped is left
  // to end by itself. While MaxWorkers workers still run, a new request fails at once.
  void Start(TPictureRoute Route, const std::string& Path, TDone Done);
  // Forgets the pending request: its Done never runs.
  void Cancel();
  bool Pending() const;

  unsigned TimeLimitMs = 5000;
  static constexpr int MaxWorkers = 3;
  // Workers of every decoder that have not ended yet.
  static int RunningWorkers();

 private:
  struct TJob;
  struct TState;
  struct TDelivery;
  // Main context: answers Job's request when it is still the pending one.
  static void Deliver(TDelivery* Delivery);
  static void Post(TDelivery* Delivery);
  std::shared_ptr<TState> FState;
};
