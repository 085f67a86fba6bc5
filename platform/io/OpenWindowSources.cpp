#include "OpenWindowSources.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "CurlOwned.h"
#include "FailureLog.h"
#include "FileRead.h"
#include "ResponseHead.h"
#include "SystemFolders.h"
#include "TextUtil.h"

namespace {

using TJson = nlohmann::json;

const size_t MaxSessionFileSize = 256u << 20;
const uint64_t MaxSessionTextSize = 512u << 20;
const size_t MaxProfilesIniSize = 1u << 20;
const size_t MaxDevToolsAnswerSize = 32u << 20;

// The whole of a regular file of at most MaxSize bytes.
std::optional<std::string> ReadFileUpTo(const std::string& FileName, size_t MaxSize) {
  TFileRead File = ReadWholeFile(FileName, MaxSize);
  if (File.Status != TFileRead::Read) {
    g_debug("%s not read (%d): %s", FileName.c_str(), static_cast<int>(File.Status),
            std::strerror(File.Err));
    return std::nullopt;
  }
  return std::move(File.Data);
}

std::optional<std::string> CanonicalFolder(const std::string& Path) {
  const TMallocText Real(realpath(Path.c_str(), nullptr));
  if (!Real) return std::nullopt;
  std::string R(Real.Get());
  struct stat St;
  if (stat(R.c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) return std::nullopt;
  return R;
}

// The readers keep of a JSON text only what they list, reading it as a stream of events: a
// document of any size or shape costs no more than the locations it holds. A key given twice
// counts with its last value, as in a parsed document. Deeper nesting than MaxJsonDepth makes
// the text unreadable.
const size_t MaxJsonDepth = 512;

class TLocationSax {
 public:
  virtual ~TLocationSax() = default;
  bool null() { return Value(TValue::Other); }
  bool boolean(bool) { return Value(TValue::Other); }
  bool number_integer(TJson::number_integer_t) { return Value(TValue::Negative); }
  bool number_unsigned(TJson::number_unsigned_t N) {
    FNumber = N;
    return Value(TValue::Unsigned);
  }
  bool number_float(TJson::number_float_t, const TJson::string_t&) { return Value(TValue::Other); }
  bool string(TJson::string_t& S) {
    FString = &S;
    const bool R = Value(TValue::String);
    FString = nullptr;
    return R;
  }
  bool binary(TJson::binary_t&) { return Value(TValue::Other); }
  bool start_object(std::size_t) { return Open(TValue::Object); }
  bool start_array(std::size_t) { return Open(TValue::Array); }
  bool key(TJson::string_t& K) {
    FStack.back().Key = std::move(K);
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 protected:
  enum class TValue { Other, Negative, Unsigned, String, Object, Array };
  // Role 0 is a container whose content is not kept.
  struct TFrame {
    int Role;
    std::string Key;
  };
  // A value inside a container of role Parent (under Key for an object; -1 for the top): the
  // role of the container it opens (0 when not kept).
  virtual int Take(int Parent, const std::string& Key, TValue V) = 0;
  uint64_t FNumber = 0;
  std::string* FString = nullptr;

 private:
  bool Value(TValue V) {
    if (FStack.empty())
      Take(-1, FNoKey, V);
    else
      Take(FStack.back().Role, FStack.back().Key, V);
    return true;
  }
  bool Open(TValue V) {
    if (FStack.size() >= MaxJsonDepth) return false;
    int Role = 0;
    if (FStack.empty())
      Role = Take(-1, FNoKey, V);
    else if (FStack.back().Role != 0)
      Role = Take(FStack.back().Role, FStack.back().Key, V);
    FStack.push_back({Role, {}});
    return true;
  }
  bool Close() {
    FStack.pop_back();
    return true;
  }
  std::vector<TFrame> FStack;
  const std::string FNoKey;
};

// Firefox's session store: windows[].tabs[].entries[] and each tab's index.
class TSessionStoreSax : public TLocationSax {
 public:
  void Locations(std::vector<std::string>& Out) const {
    if (!FRootObject || !FWindowsArray) return;
    for (const TWindow& W : FWindows) {
      if (!W.TabsArray) continue;
      for (const TTab& T : W.Tabs) {
        if (!T.EntriesArray || T.Entries.empty()) continue;
        uint64_t Count = T.Entries.size(), Index = Count;
        if (T.IndexKind == TValue::Unsigned)
          Index = T.Index;
        else if (T.IndexKind == TValue::Negative)
          Index = 0;
        else if (T.HasIndex)
          continue;
        if (Index < 1 || Index > Count) continue;
        const std::optional<std::string>& Url = T.Entries[static_cast<size_t>(Index - 1)];
        if (Url) Out.push_back(*Url);
      }
    }
  }

 private:
  enum { Skip, Root, Windows, Window, Tabs, Tab, Entries, Entry };
  struct TTab {
    bool EntriesArray = false;
    std::vector<std::optional<std::string>> Entries;
    bool HasIndex = false;
    TValue IndexKind = TValue::Other;
    uint64_t Index = 0;
  };
  struct TWindow {
    bool TabsArray = false;
    std::vector<TTab> Tabs;
  };

  int Take(int Parent, const std::string& Key, TValue V) override {
    switch (Parent) {
      case -1:
        FRootObject = V == TValue::Object;
        return FRootObject ? Root : Skip;
      case Root:
        if (Key != "windows") return Skip;
        FWindowsArray = V == TValue::Array;
        FWindows.clear();
        return FWindowsArray ? Windows : Skip;
      case Windows:
        if (V != TValue::Object) return Skip;
        FWindows.emplace_back();
        return Window;
      case Window:
        if (Key != "tabs") return Skip;
        FWindows.back().TabsArray = V == TValue::Array;
        FWindows.back().Tabs.clear();
        return FWindows.back().TabsArray ? Tabs : Skip;
      case Tabs:
        if (V != TValue::Object) return Skip;
        FWindows.back().Tabs.emplace_back();
        return Tab;
      case Tab: {
        TTab& T = FWindows.back().Tabs.back();
        if (Key == "index") {
          T.HasIndex = true;
          T.IndexKind = V;
          T.Index = FNumber;
          return Skip;
        }
        if (Key != "entries") return Skip;
        T.EntriesArray = V == TValue::Array;
        T.Entries.clear();
        return T.EntriesArray ? Entries : Skip;
      }
      case Entries:
        FWindows.back().Tabs.back().Entries.emplace_back();
        return V == TValue::Object ? Entry : Skip;
      case Entry:
        if (Key == "url") {
          auto& Url = FWindows.back().Tabs.back().Entries.back();
          if (V == TValue::String)
            Url = std::move(*FString);
          else
            Url.reset();
        }
        return Skip;
      default:
        return Skip;
    }
  }

  bool FRootObject = false, FWindowsArray = false;
  std::vector<TWindow> FWindows;
};

// A DevTools /json/list answer: the "url" of every object of type "page" of the top array.
class TDevToolsListSax : public TLocationSax {
 public:
  void Locations(std::vector<std::string>& Out) const {
    if (!FRootArray) return;
    for (const TTarget& T : FTargets)
      if (T.Page && T.Url) Out.push_back(*T.Url);
  }

 private:
  enum { Skip, Root, Target };
  struct TTarget {
    bool Page = false;
    std::optional<std::string> Url;
  };

  int Take(int Parent, const std::string& Key, TValue V) override {
    switch (Parent) {
      case -1:
        FRootArray = V == TValue::Array;
        return FRootArray ? Root : Skip;
      case Root:
        if (V != TValue::Object) return Skip;
        FTargets.emplace_back();
        return Target;
      case Target: {
        TTarget& T = FTargets.back();
        if (Key == "type") T.Page = V == TValue::String && *FString == "page";
        if (Key == "url") {
          if (V == TValue::String)
            T.Url = std::move(*FString);
          else
            T.Url.reset();
        }
        return Skip;
      }
      default:
        return Skip;
    }
  }

  bool FRootArray = false;
  std::vector<TTarget> FTargets;
};

size_t FollowHead(char* Data, size_t Size, size_t Count, void* User) noexcept {
  static_cast<qelnet::TResponseHead*>(User)->Line(Data, Size * Count);
  return Size * Count;
}

size_t CollectAnswer(char* Data, size_t Size, size_t Count, void* User) noexcept {
  try {
    auto* Answer = static_cast<std::string*>(User);
    size_t N = Size * Count;
    if (Answer->size() + N > MaxDevToolsAnswerSize) return 0;
    Answer->append(Data, N);
    return N;
  } catch (...) {
    LogCaught("collecting the DevTools list's answer");
    return 0;
  }
}

}  // namespace

// ---- Firefox

std::vector<std::string> FirefoxProfileFolders(const std::string& MozillaFolder) {
  std::vector<std::string> R;
  try {
    std::optional<std::string> Text =
        ReadFileUpTo(MozillaFolder + "/profiles.ini", MaxProfilesIniSize);
    if (!Text) return R;
    struct TProfile {
      std::string Path;
      bool Relative = false;
    };
    std::vector<TProfile> Profiles;
    bool InProfile = false;
    std::string_view Rest = *Text;
    while (!Rest.empty()) {
      size_t Nl = Rest.find('\n');
      std::string_view Line = TrimControl(Rest.substr(0, Nl));
      Rest = Nl == std::string_view::npos ? std::string_view() : Rest.substr(Nl + 1);
      if (Line.empty() || Line[0] == ';' || Line[0] == '#') continue;
      if (Line[0] == '[') {
        InProfile = Line.substr(1, 7) == "Profile";
        if (InProfile) Profiles.emplace_back();
        continue;
      }
      size_t Eq = Line.find('=');
      if (!InProfile || Eq == std::string_view::npos) continue;
      std::string_view Key = TrimControl(Line.substr(0, Eq)),
                       Value = TrimControl(Line.substr(Eq + 1));
      if (Key == "Path") Profiles.back().Path = Value;
      if (Key == "IsRelative") Profiles.back().Relative = Value == "1";
    }
    for (const TProfile& P : Profiles) {
      if (P.Path.empty()) continue;
      R.push_back(P.Relative || P.Path[0] != '/' ? MozillaFolder + "/" + P.Path : P.Path);
    }
  } catch (...) {
    LogCaught("reading the Firefox profiles in", MozillaFolder);
    R.clear();
  }
  return R;
}

std::optional<std::string> ReadMozLz4File(const std::string& FileName) {
  try {
    std::optional<std::string> Data = ReadFileUpTo(FileName, MaxSessionFileSize);
    if (!Data || Data->size() < 12 || std::memcmp(Data->data(), "mozLz40\0", 8) != 0)
      return std::nullopt;
    const auto* P = reinterpret_cast<const unsigned char*>(Data->data()) + 8;
    uint64_t Declared =
        uint64_t(P[0]) | uint64_t(P[1]) << 8 | uint64_t(P[2]) << 16 | uint64_t(P[3]) << 24;
    uint64_t Compressed = Data->size() - 12;
    // One LZ4 block expands at most about 255 times.
    if (Declared > MaxSessionTextSize || Declared > Compressed * 255 + 64) return std::nullopt;
    std::string Text(static_cast<size_t>(Declared), '\0');
    int N = LZ4_decompress_safe(Data->data() + 12, Text.data(), static_cast<int>(Compressed),
                                static_cast<int>(Declared));
    if (N < 0) return std::nullopt;
    Text.resize(static_cast<size_t>(N));
    return Text;
  } catch (...) {
    LogCaught("reading the session file", FileName);
    return std::nullopt;
  }
}

std::vector<std::string> SessionStoreLocations(const std::string& Json) {
  std::vector<std::string> R;
  try {
    TSessionStoreSax Sax;
    if (!TJson::sax_parse(Json, &Sax)) return R;
    Sax.Locations(R);
  } catch (...) {
    LogCaught("reading a Firefox session");
    R.clear();
  }
  return R;
}

namespace {

// What a session file gave when it was last read, by its path: read again only when the file
// there is another one or has changed.
struct TFileIdentity {
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = 0;
  timespec Mtime{};
  bool operator==(const TFileIdentity& O) const {
    return Dev == O.Dev && Ino == O.Ino && Size == O.Size && Mtime.tv_sec == O.Mtime.tv_sec &&
           Mtime.tv_nsec == O.Mtime.tv_nsec;
  }
};

struct TSessionCache {
  std::mutex Lock;
  std::map<std::string, std::pair<TFileIdentity, std::vector<std::string>>> Files;
};

// Never destroyed: a listing may still run on another thread while the program ends.
TSessionCache& SessionCache() {
  static auto* Cache = new TSessionCache;
  return *Cache;
}

std::vector<std::string> SessionFileLocations(const std::string& FileName) {
  struct stat St;
  TSessionCache& Cache = SessionCache();
  if (stat(FileName.c_str(), &St) != 0) {
    std::lock_guard<std::mutex> G(Cache.Lock);
    Cache.Files.erase(FileName);
    return {};
  }
  TFileIdentity Id;
  Id.Dev = St.st_dev;
  Id.Ino = St.st_ino;
  Id.Size = St.st_size;
  Id.Mtime = St.st_mtim;
  {
    std::lock_guard<std::mutex> G(Cache.Lock);
    auto It = Cache.Files.find(FileName);
    if (It != Cache.Files.end() && It->second.first == Id) return It->second.second;
  }
  std::vector<std::string> R;
  if (std::optional<std::string> Text = ReadMozLz4File(FileName)) R = SessionStoreLocations(*Text);
  std::lock_guard<std::mutex> G(Cache.Lock);
  Cache.Files[FileName] = {Id, R};
  return R;
}

}  // namespace

std::vector<std::string> FirefoxOpenLocations(const std::string& HomeFolder,
                                              const std::string& ConfigHome) {
  std::vector<std::string> R;
  try {
    std::set<std::string> Seen;
    for (const std::string& Mozilla :
         {HomeFolder + "/.mozilla/firefox", ConfigHome + "/mozilla/firefox"}) {
      for (const std::string& Profile : FirefoxProfileFolders(Mozilla)) {
        std::optional<std::string> Folder = CanonicalFolder(Profile);
        if (!Folder || !Seen.insert(*Folder).second) continue;
        for (std::string& L :
             SessionFileLocations(*Folder + "/sessionstore-backups/recovery.jsonlz4"))
          R.push_back(std::move(L));
      }
    }
  } catch (...) {
    LogCaught("listing the pages open in Firefox under", HomeFolder);
    R.clear();
  }
  return R;
}

std::vector<std::string> FirefoxOpenLocations() {
  try {
    std::string Home = HomeFolder();
    const char* Xdg = std::getenv("XDG_CONFIG_HOME");
    std::string Config = (Xdg != nullptr && Xdg[0] == '/') ? std::string(Xdg) : Home + "/.config";
    return FirefoxOpenLocations(Home, Config);
  } catch (...) {
    LogCaught("listing the pages open in Firefox");
    return {};
  }
}

// ---- Chromium DevTools

int DevToolsPort() {
  const char* Env = std::getenv("QELZARNIK_DEVTOOLS_PORT");
  if (Env == nullptr) return DefaultDevToolsPort;
  std::string_view S = TrimControl(Env);
  int Port = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Port);
  if (Ec != std::errc() || End != S.data() + S.size() || Port < 1 || Port > 65535)
    return DefaultDevToolsPort;
  return Port;
}

std::vector<std::string> DevToolsListLocations(const std::string& Json) {
  std::vector<std::string> R;
  try {
    TDevToolsListSax Sax;
    if (!TJson::sax_parse(Json, &Sax)) return R;
    Sax.Locations(R);
  } catch (...) {
    LogCaught("reading the DevTools list");
    R.clear();
  }
  return R;
}

std::vector<std::string> DevToolsOpenLocations(int Port, long ConnectTimeoutMs,
                                               long TotalTimeoutMs) {
  try {
    if (Port < 1 || Port > 65535) return {};
    const TCurlEasy Curl(curl_easy_init());
    CURL* C = Curl.Get();
    if (C == nullptr) return {};
    std::string Url = "http://127.0.0.1:" + std::to_string(Port) + "/json/list";
    std::string Answer;
    curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http");
#else
    curl_easy_setopt(C, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP));
#endif
    curl_easy_setopt(C, CURLOPT_PROXY, "");
    curl_easy_setopt(C, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, CollectAnswer);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Answer);
    qelnet::TResponseHead Head;
    curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, FollowHead);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, &Head);
    // No browser with remote debugging there is the usual case: the log only.
    if (const CURLcode Code = curl_easy_perform(C); Code != CURLE_OK) {
      g_debug("%s: %s", Url.c_str(), curl_easy_strerror(Code));
      return {};
    }
    // libcurl takes an answer closed inside its head for a whole, empty one.
    if (!Head.Ended()) {
      g_debug("%s: the answer ended inside its head", Url.c_str());
      return {};
    }
    long Status = 0;
    curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
    if (Status != 200) {
      g_debug("%s: HTTP status %ld", Url.c_str(), Status);
      return {};
    }
    return DevToolsListLocations(Answer);
  } catch (...) {
    g_warning("the DevTools list on port %d could not be read", Port);
    return {};
  }
}

std::vector<std::string> DevToolsOpenLocations() {
  return DevToolsOpenLocations(DevToolsPort());
}

// ---- both

TOpenWindowSources CurrentOpenWindowSources() {
  TOpenWindowSources S;
  try {
    S.HomeFolder = HomeFolder();
    const char* Xdg = std::getenv("XDG_CONFIG_HOME");
    S.ConfigHome = (Xdg != nullptr && Xdg[0] == '/') ? std::string(Xdg) : S.HomeFolder + "/.config";
  } catch (...) {
    LogCaught("finding the home and configuration folders");
  }
  S.DevToolsPort = DevToolsPort();
  return S;
}

std::vector<std::string> OpenBrowserLocations(const TOpenWindowSources& Sources) {
  try {
    std::vector<std::string> R;
    if (!Sources.HomeFolder.empty())
      R = FirefoxOpenLocations(Sources.HomeFolder, Sources.ConfigHome);
    for (std::string& L : DevToolsOpenLocations(Sources.DevToolsPort)) R.push_back(std::move(L));
    return R;
  } catch (...) {
    LogCaught("listing the open browser windows");
    return {};
  }
}

std::vector<std::string> OpenBrowserLocations() {
  return OpenBrowserLocations(CurrentOpenWindowSources());
}
