#include "PictureDecoder.h"

#include <glib.h>
#include <glibmm/main.h>

#include <atomic>
#include <thread>
#include <utility>

#include "Owned.h"

namespace {

std::atomic<int> Running{0};

}  // namespace

// Shared by the worker and the GUI thread; the worker writes Picture before it posts.
struct TPictureDecoder::TJob {
  TPictureRoute Route;
  std::string Path;
  std::atomic<bool> Stop{false};
  TGObject<GdkPixbuf> Picture;
};

// GUI thread only.
struct TPictureDecoder::TState {
  std::shared_ptr<TJob> Current;
  TDone Done;
  sigc::connection Timer;
};

// What a worker hands back to the main context.
struct TPictureDecoder::TDelivery {
  std::weak_ptr<TState> State;
  std::shared_ptr<TJob> Job;
};

TPictureDecoder::TPictureDecoder() : FState(std::make_shared<TState>()) {}

TPictureDecoder::~TPictureDecoder() {
  Cancel();
}

int TPictureDecoder::RunningWorkers() {
  return Running.load();
}

bool TPictureDecoder::Pending() const {
  return static_cast<bool>(FState->Current);
}

void TPictureDecoder::Cancel() {
  FState->Timer.disconnect();
  if (FState->Current) FState->Current->Stop = true;
  FState->Current.reset();
  FState->Done = nullptr;
}

void TPictureDecoder::Deliver(TDelivery* Delivery) {
  const std::shared_ptr<TState> State = Delivery->State.lock();
  const std::shared_ptr<TJob>& Job = Delivery->Job;
  if (!State || State->Current != Job) return;
  State->Timer.disconnect();
  State->Current.reset();
  TDone Done = std::move(State->Done);
  State->Done = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> Picture;
  if (Job->Picture) Picture = Glib::wrap(Job->Picture.Release());
  if (Done) Done(Picture);
}

// Any thread: Delivery reaches Deliver on the default main context, then is freed.
void TPictureDecoder::Post(TDelivery* Delivery) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer Data) -> gboolean {
        Deliver(static_cast<TDelivery*>(Data));
        return G_SOURCE_REMOVE;
      },
      Delivery, +[](gpointer Data) { delete static_cast<TDelivery*>(Data); });
}

void TPictureDecoder::Start(TPictureRoute Route, const std::string& Path, TDone Done) {
  Cancel();
  auto Job = std::make_shared<TJob>();
  Job->Route = Route;
  Job->Path = Path;
  FState->Current = Job;
  FState->Done = std::move(Done);
  const std::weak_ptr<TState> Weak = FState;

  if (Running.fetch_add(1) >= MaxWorkers) {
    Running.fetch_sub(1);
    Post(new TDelivery{Weak, Job});
    return;
  }
  FState->Timer = Glib::signal_timeout().connect(
      [Weak, Job] {
        const std::shared_ptr<TState> State = Weak.lock();
        if (!State || State->Current != Job) return false;
        // Given up: the worker is told to stop, and what it delivers later is dropped.
        Job->Stop = true;
        State->Current.reset();
        TDone Late = std::move(State->Done);
        State->Done = nullptr;
        if (Late) Late({});
        return false;
      },
      TimeLimitMs);
  try {
    std::thread([Weak, Job] {
      try {
        Job->Picture.Reset(DecodePicture(Job->Route, Job->Path, &Job->Stop));
      } catch (...) {
        Job->Picture.Reset();
      }
      Post(new TDelivery{Weak, Job});
      Running.fetch_sub(1);
    }).detach();
  } catch (...) {
    // No thread: the request fails as a decode would.
    Running.fetch_sub(1);
    FState->Timer.disconnect();
    Post(new TDelivery{Weak, Job});
  }
}
