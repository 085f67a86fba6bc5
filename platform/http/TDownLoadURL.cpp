#include "TDownLoadURL.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DownloadNames.h"
#include "Guard.h"
#include "NetTransfer.h"
#include "TOwned.h"

namespace {

std::string ErrnoText(int Error) {
  return std::strerror(Error);
}

// Writes the body to a file of the target's folder that has no name yet (O_TMPFILE) and links
// it under the target's name once the transfer has succeeded, so that no partial file is ever
// seen and none survives the process. Where the file system has no unnamed files, the file gets
// a hidden temporary name at once and is renamed over the target at the end; it is removed
// when the transfer fails.
class TFileTransfer : public qelnet::TTransfer {
 public:
  using TTransfer::TTransfer;
  ~TFileTransfer() override { Discard(); }

  // Checks the name and opens the target's folder; the file itself is made once the request is
  // on its way (Started), while the server answers.
  void Prepare(const std::string& Filename, bool Unnamed) {
    if (HoldsControlCharacter(Filename))
      throw EHttpError(THttpFailure::File,
                       "a file name holding a control character is not written");
    if (Filename.empty() || Filename.back() == '/')
      throw EHttpError(THttpFailure::File, "no file name to write: \"" + Filename + "\"");
    const size_t Slash = Filename.rfind('/');
    FFolder =
        Slash == std::string::npos ? std::string(".") : Filename.substr(0, Slash == 0 ? 1 : Slash);
    FName = Slash == std::string::npos ? Filename : Filename.substr(Slash + 1);
    if (FName == "." || FName == "..")
      throw EHttpError(THttpFailure::File, "not a file name: \"" + Filename + "\"");
    // Everything happens through the folder's handle: a folder moved or replaced meanwhile is
    // noticed at the end, and the file never lands anywhere else.
    FDirFd.Reset(::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!FDirFd) throw CannotCreate(errno);
    FTarget = Filename;
    FUnnamed = Unnamed;
  }

 protected:
  bool Started() override { return Open(); }

  bool Write(const char* Data, size_t Size) override {
    if (!Open()) return false;
    while (Size > 0) {
      const ssize_t N = ::write(FFd.Get(), Data, Size);
      if (N < 0) {
        if (errno == EINTR) continue;
        FWriteError = errno;
        return false;
      }
      Data += N;
      Size -= static_cast<size_t>(N);
    }
    return true;
  }

  void Complete(qelnet::TOutcome& Outcome) override {
    // An empty body: the file is made now.
    if (Outcome.Ok && !Cancelled()) Open();
    if (FOpenError && (Outcome.Ok || Outcome.Kind == THttpFailure::File)) {
      Outcome = {false, THttpFailure::File, CannotCreate(FOpenError).what(), Outcome.Status};
      Discard();
      return;
    }
    if (!Outcome.Ok && FWriteError && Outcome.Kind == THttpFailure::File)
      Outcome.Message = FTarget + ": cannot write: " + ErrnoText(FWriteError);
    if (Outcome.Ok && Cancelled())
      Outcome = {false, THttpFailure::Cancelled, Settings().Url + ": cancelled", Outcome.Status};
    if (!Outcome.Ok) {
      Discard();
      return;
    }
    // No fsync: a download is not worth a disk flush (several ms per file, most of a small
    // picture's time); the file gets its name only when complete, so no reader sees it partial.
    if (const int Error = PutInPlace()) {
      Outcome = {false, THttpFailure::File, FTarget + ": " + ErrnoText(Error), Outcome.Status};
      Discard();
      return;
    }
    Discard();
  }

 private:
  // Makes the file in the folder, once; false when it cannot be made (FOpenError tells why).
  bool Open() {
    if (FFd) return true;
    if (FOpenError || !FDirFd) return false;
    const int Dir = FDirFd.Get();
    if (FUnnamed) {
      FFd.Reset(::openat(Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
      if (FFd) return true;
      // Refusals of file systems (or kernels) without unnamed files; anything else fails.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        FOpenError = errno;
        return false;
      }
    }
    for (int Try = 0; !FFd; ++Try) {
      const std::string Temp = PartialDownloadName(FName, RandomSuffix());
      FFd.Reset(::openat(Dir, Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (FFd) {
        FTempName = Temp;
      } else if (errno != EEXIST || Try >= 100) {
        FOpenError = errno;
        return false;
      }
    }
    return true;
  }

  EHttpError CannotCreate(int Error) const {
    return EHttpError(THttpFailure::File,
                      "cannot create a file in " + FFolder + ": " + ErrnoText(Error));
  }

  // The folder's handle still names the folder at the target's path.
  bool FolderInPlace() const {
    struct stat Now {
    }, Held{};
    return ::stat(FFolder.c_str(), &Now) == 0 && ::fstat(FDirFd.Get(), &Held) == 0 &&
           Now.st_dev == Held.st_dev && Now.st_ino == Held.st_ino;
  }

  // Gives the complete file the target's name; 0, or the error.
  int PutInPlace() {
    if (!FolderInPlace()) return ENOENT;
    if (FTempName.empty()) {
      // An unnamed file: linked under the target's name when that is free, else under a
      // temporary name that is then renamed over the target, so the old file is replaced at once.
      auto Link = [&](const std::string& Name) {
        // The file's own handle, where the kernel lets the process link it (it refuses with
        // ENOENT where that takes a privilege), else its name under /proc.
        static std::atomic<bool> HandleRefused{false};
        if (!HandleRefused.load(std::memory_order_relaxed)) {
          if (::linkat(FFd.Get(), "", FDirFd.Get(), Name.c_str(), AT_EMPTY_PATH) == 0) return 0;
          if (errno != ENOENT) return errno;
        }
        const std::string Self = "/proc/self/fd/" + std::to_string(FFd.Get());
        if (::linkat(AT_FDCWD, Self.c_str(), FDirFd.Get(), Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          HandleRefused = true;
          return 0;
        }
        return errno;
      };
      int Error = Link(FName);
      if (Error == 0) return 0;
      if (Error != EEXIST) return Error;
      for (int Try = 0;; ++Try) {
        const std::string Temp = PartialDownloadName(FName, RandomSuffix());
        Error = Link(Temp);
        if (Error == 0) {
          FTempName = Temp;
          break;
        }
        if (Error != EEXIST || Try >= 100) return Error;
      }
    }
    if (::renameat(FDirFd.Get(), FTempName.c_str(), FDirFd.Get(), FName.c_str()) != 0) return errno;
    FTempName.clear();
    return 0;
  }

  void Discard() {
    FFd.Reset();
    if (!FTempName.empty() && FDirFd && ::unlinkat(FDirFd.Get(), FTempName.c_str(), 0) != 0)
      g_debug("%s/%s not removed: %s", FFolder.c_str(), FTempName.c_str(), std::strerror(errno));
    FTempName.clear();
    FDirFd.Reset();
  }

  TFd FFd;
  TFd FDirFd;  // the target's folder
  int FWriteError = 0;
  int FOpenError = 0;  // why the file could not be made
  bool FUnnamed = true;
  std::string FFolder;    // its path
  std::string FName;      // the target's name in it
  std::string FTempName;  // the temporary name in it, when the file has one
  std::string FTarget;
};

}  // namespace

TDownLoadURL::TDownLoadURL() = default;

TDownLoadURL::~TDownLoadURL() {
  if (!FActive) return;
  FActive->Detached = true;
  FActive->OnProgress = nullptr;
  FActive->Cancel();
}

void TDownLoadURL::Cancel() {
  if (FActive) FActive->Cancel();
}

void TDownLoadURL::ExecuteTarget() {
  if (FActive) throw EHttpError(THttpFailure::Busy, URL + ": a download is already running");
  if (!qelnet::IsHttpAddress(URL))
    throw EHttpError(THttpFailure::Scheme, URL + ": only http and https addresses are downloaded");

  qelnet::TTransferSettings S;
  S.Url = URL;
  S.ConnectTimeoutMs = ConnectTimeoutMs;
  S.StallTimeoutSec = StallTimeoutSec;
  S.TotalTimeoutMs = TotalTimeoutMs;
  S.MaxBodyBytes = std::max<uint64_t>(MaxFileSize, 1);
  S.MaxRedirects = MaxRedirects;
  S.CaFile = CaFile;
  S.Cookies = true;
  auto T = std::make_shared<TFileTransfer>(std::move(S));
  T->Prepare(Filename, UnnamedTemporary);

  const std::string Address = URL;
  qelnet::TTransfer* Raw = T.get();
  auto Report = std::make_shared<int>(0);
  // Called on this thread only while this object lives (Detached is checked first).
  T->OnProgress = [this, Raw, Address, Report](uint64_t Now, uint64_t Total) {
    TDownloadProgressEvent Handler = OnDownloadProgress;
    if (!Handler) return;
    bool Cancel = false;
    const TURLDownloadStatus Status = (*Report)++ == 0 ? dsBeginDownloadData : dsDownloadingData;
    Guarded([&] { Handler(*this, Now, Total, Status, Address, Cancel); });
    // The handler may have destroyed this object: only the transfer is touched.
    if (Cancel) Raw->Cancel();
  };
  T->WantsProgress = true;

  Received = 0;
  FActive = T;
  qelnet::TTransfer::Run(T);
  if (T->Detached)
    throw EHttpError(THttpFailure::Cancelled, Address + ": the downloader was destroyed");
  FActive.reset();
  Received = T->Received();

  const qelnet::TOutcome& O = T->Outcome();
  if (!O.Ok) throw EHttpError(O.Kind, O.Message, O.Status);
  ContentType = T->ContentType();

  if (TDownloadProgressEvent Handler = OnDownloadProgress) {
    bool Cancel = false;
    const uint64_t Size = T->Received();
    Guarded([&] {
      Handler(*this, Size, std::max(Size, T->Total()), dsEndDownloadData, Address, Cancel);
    });
  }
}
