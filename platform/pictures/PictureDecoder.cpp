#include "PictureDecoder.h"

#include <gio/gio.h>
#include <glib.h>
#include <glibmm/main.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include "Owned.h"
#include "PictureAnswer.h"

namespace {

bool IsExecutable(const std::string& Path) {
  return !Path.empty() && ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

// One request: its helper and the memory file the helper answers in. GUI thread only.
struct TPictureDecoder::TJob {
  std::string Path;
  TGObject<GSubprocess> Child;
  TFd Answer;
  bool Killed = false;

  void Kill() {
    if (Child && !Killed) g_subprocess_force_exit(Child.Get());
    Killed = true;
  }
};

struct TPictureDecoder::TState {
  std::shared_ptr<TJob> Current;
  TDone Done;
  sigc::connection Timer;
};

// What the reaping of a helper hands back.
struct TPictureDecoder::TDelivery {
  std::weak_ptr<TState> State;
  std::shared_ptr<TJob> Job;
};

TPictureDecoder::TPictureDecoder() : FState(std::make_shared<TState>()) {}

TPictureDecoder::~TPictureDecoder() {
  Cancel();
}

const std::string& TPictureDecoder::HelperPath() {
  static const std::string Path = [] {
    std::error_code Error;
    const auto Self = std::filesystem::read_symlink("/proc/self/exe", Error);
    std::string Beside;
    if (!Error) Beside = (Self.parent_path() / "qelzarnik-decode").string();
    if (IsExecutable(Beside)) return Beside;
#ifdef QEL_DECODE_HELPER_BUILD
    // A test or a benchmark of the build tree, which lies apart from the program.
    if (IsExecutable(QEL_DECODE_HELPER_BUILD)) return std::string(QEL_DECODE_HELPER_BUILD);
#endif
    return Beside;
  }();
  return Path;
}

bool TPictureDecoder::Pending() const {
  return static_cast<bool>(FState->Current);
}

void TPictureDecoder::Cancel() {
  FState->Timer.disconnect();
  if (FState->Current) FState->Current->Kill();
  FState->Current.reset();
  FState->Done = nullptr;
}

// Answers the pending request Job (with Picture, which it takes over, or with none).
void TPictureDecoder::Finish(const std::shared_ptr<TState>& State, const std::shared_ptr<TJob>& Job,
                             GdkPixbuf* Picture) {
  TGObject<GdkPixbuf> Owned(Picture);
  if (!State || State->Current != Job) return;
  State->Timer.disconnect();
  State->Current.reset();
  TDone Done = std::move(State->Done);
  State->Done = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> Shown;
  if (Owned) Shown = Glib::wrap(Owned.Release());
  if (Done) Done(Shown);
}

void TPictureDecoder::Start(TPictureRoute Route, const std::string& Path, TDone Done) {
  Cancel();
  auto Job = std::make_shared<TJob>();
  Job->Path = Path;
  FState->Current = Job;
  FState->Done = std::move(Done);
  const std::weak_ptr<TState> Weak = FState;

  Job->Answer.Reset(::memfd_create("qelzarnik-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  const int ChildEnd = Job->Answer.Get() >= 0 ? ::dup(Job->Answer.Get()) : -1;
  TGError Error;
  if (ChildEnd >= 0) {
    const std::string Memory = std::to_string(MemoryLimitBytes);
    // Whole seconds of processor time, two more than the time limit: a backstop only.
    const std::string Cpu = std::to_string(TimeLimitMs / 1000 + 2);
    const char* Argv[] = {HelperPath().c_str(), PictureRouteName(Route),
                          Memory.c_str(),       Cpu.c_str(),
                          Path.c_str(),         nullptr};
    TGObject<GSubprocessLauncher> Launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_take_fd(Launcher.Get(), ChildEnd, 3);
    Job->Child.Reset(g_subprocess_launcher_spawnv(Launcher.Get(), Argv, Error.Out()));
  }
  if (!Job->Child) {
    g_warning("cannot start the picture decoder %s for %s: %s", HelperPath().c_str(), Path.c_str(),
              Error ? Error.Get()->message : std::strerror(errno));
    // Answered later, as a decode would be.
    Glib::signal_idle().connect_once([Weak, Job] { Finish(Weak.lock(), Job, nullptr); });
    return;
  }

  g_subprocess_wait_async(
      Job->Child.Get(), nullptr,
      +[](GObject* Source, GAsyncResult* Result, gpointer Data) {
        std::unique_ptr<TDelivery> Delivery(static_cast<TDelivery*>(Data));
        const std::shared_ptr<TJob>& Delivered = Delivery->Job;
        auto* Child = G_SUBPROCESS(Source);
        TGError WaitError;
        g_subprocess_wait_finish(Child, Result, WaitError.Out());
        const std::shared_ptr<TState> State = Delivery->State.lock();
        if (!State || State->Current != Delivered) return;  // given up: killed and now reaped
        GdkPixbuf* Picture = nullptr;
        if (WaitError) {
          g_warning("picture decoder for %s not waited for: %s", Delivered->Path.c_str(),
                    WaitError.Get()->message);
        } else if (g_subprocess_get_if_signaled(Child)) {
          // A hostile file may well crash its decoder, or run into its limits.
          g_debug("picture decoder for %s ended by signal %d", Delivered->Path.c_str(),
                  g_subprocess_get_term_sig(Child));
        } else if (g_subprocess_get_exit_status(Child) != 0) {
          g_warning("picture decoder for %s failed with status %d", Delivered->Path.c_str(),
                    g_subprocess_get_exit_status(Child));
        } else {
          std::string Reason;
          Picture = ReadPictureAnswer(Delivered->Answer.Get(), Reason);
          if (!Picture) g_debug("no picture from %s: %s", Delivered->Path.c_str(), Reason.c_str());
        }
        Finish(State, Delivered, Picture);
      },
      new TDelivery{Weak, Job});

  FState->Timer = Glib::signal_timeout().connect(
      [Weak, Job] {
        const std::shared_ptr<TState> State = Weak.lock();
        if (!State || State->Current != Job) return false;
        g_debug("picture decoder for %s given up after its time limit", Job->Path.c_str());
        Job->Kill();
        Finish(State, Job, nullptr);
        return false;
      },
      TimeLimitMs);
}
