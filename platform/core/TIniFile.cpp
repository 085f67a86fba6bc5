#include "TIniFile.h"

#include <fcntl.h>
#include <glib.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileRead.h"
#include "TOwned.h"
#include "TextUtil.h"

namespace {

const char* const DiskCharset = "GB18030";
const char* const ReplacementChar = "\xEF\xBF\xBD";

// ---- text conversion

class TIconv {
 public:
  TIconv(const char* To, const char* From) : FCd(iconv_open(To, From)) {
    if (FCd == reinterpret_cast<iconv_t>(-1))
      throw EIniFileError(std::string("iconv_open: ") + std::strerror(errno));
  }
  ~TIconv() { iconv_close(FCd); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  // Converts In, appending to Out. Each byte that does not convert is skipped and, when
  // Replacement is given, stands as Replacement. Returns false when any byte did not convert.
  bool Convert(std::string_view In, std::string& Out, const char* Replacement) {
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    char* InP = const_cast<char*>(In.data());
    size_t InLeft = In.size();
    bool Ok = true;
    char Buf[4096];
    while (InLeft > 0) {
      char* OutP = Buf;
      size_t OutLeft = sizeof Buf;
      size_t R = iconv(FCd, &InP, &InLeft, &OutP, &OutLeft);
      int Err = errno;
      Out.append(Buf, static_cast<size_t>(OutP - Buf));
      if (R != static_cast<size_t>(-1)) continue;
      if (Err == E2BIG) continue;
      Ok = false;
      if (Replacement == nullptr) break;
      Out += Replacement;
      ++InP;
      --InLeft;
      iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    }
    return Ok;
  }

 private:
  iconv_t FCd;
};

bool IsAscii(std::string_view S) {
  // Eight bytes at a time.
  size_t I = 0;
  for (; I + 8 <= S.size(); I += 8) {
    uint64_t W;
    std::memcpy(&W, S.data() + I, 8);
    if (W & 0x8080808080808080ull) return false;
  }
  for (; I < S.size(); ++I)
    if (static_cast<unsigned char>(S[I]) >= 0x80) return false;
  return true;
}

// ---- lines

// The lines of the file on disk: each without its break ("\n" or "\r\n"; none for a last line
// without one).
struct TLineSpan {
  size_t Begin = 0, End = 0;  // the line's bytes
  size_t Next = 0;            // past its break
};

bool NextLine(std::string_view Raw, size_t Pos, TLineSpan& L) {
  if (Pos >= Raw.size()) return false;
  const void* Nl = std::memchr(Raw.data() + Pos, '\n', Raw.size() - Pos);
  L.Begin = Pos;
  if (!Nl) {
    L.End = L.Next = Raw.size();
    return true;
  }
  const size_t At = static_cast<size_t>(static_cast<const char*>(Nl) - Raw.data());
  L.End = At > Pos && Raw[At - 1] == '\r' ? At - 1 : At;
  L.Next = At + 1;
  return true;
}

// The first byte of a line that trimming keeps, or 0 for a blank line. The bytes that trimming
// takes off are single-byte characters in GB18030, so the raw line tells what its text begins with.
char FirstKept(std::string_view Line) {
  for (const char C : Line)
    if (static_cast<unsigned char>(C) > 32) return C;
  return 0;
}

enum class TLineKind { Other, Section, Key };

struct TLineInfo {
  TLineKind Kind = TLineKind::Other;
  std::string_view Name;
  std::string_view Value;
};

// Text: the line in UTF-8.
TLineInfo Analyse(std::string_view T, bool First) {
  if (First && T.substr(0, 3) == "\xEF\xBB\xBF") T.remove_prefix(3);  // byte order mark
  T = TrimControl(T);
  TLineInfo Info;
  if (T.empty() || T[0] == ';' || T[0] == '#') return Info;
  if (T[0] == '[') {
    size_t Close = T.find(']');
    Info.Kind = TLineKind::Section;
    Info.Name = TrimControl(
        T.substr(1, Close == std::string_view::npos ? std::string_view::npos : Close - 1));
    return Info;
  }
  size_t Eq = T.find('=');
  if (Eq == std::string_view::npos) return Info;
  Info.Name = TrimControl(T.substr(0, Eq));
  if (Info.Name.empty()) return Info;
  Info.Kind = TLineKind::Key;
  std::string_view V = TrimControl(T.substr(Eq + 1));
  if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
    V = V.substr(1, V.size() - 2);
  Info.Value = V;
  return Info;
}

// ---- the file read once

struct TSectionSpan {
  size_t Header = 0;        // where its header line begins
  size_t Body = 0;          // past the header line's break
  size_t End = 0;           // where the next section's header begins, or the end of the file
  bool HeaderEnded = true;  // the header line has a break
};

struct TKeyLine {
  size_t Begin = 0, End = 0;  // the line's bytes, without its break
  std::string Value;          // UTF-8
};

// The keys of one section: the first line of each name, and where a new key goes.
struct TSectionKeys {
  std::unordered_map<std::string, TKeyLine> Keys;  // by the name in lower case
  size_t InsertAt = 0;      // past the break of the last key line, or of the header
  bool InsertEnded = true;  // the line before InsertAt has a break
};

class TIniText {
 public:
  // Reads the whole file. A missing file reads as empty; any other failure throws EIniFileError.
  explicit TIniText(const std::string& FileName);

  bool Exists() const { return FExists; }
  const std::string& Raw() const { return FRaw; }
  const std::string& Break() const { return FBreak; }
  // The first section of the name (in lower case), or none.
  const TSectionSpan* FindSection(const std::string& LowerName) const {
    const auto It = FSections.find(LowerName);
    return It == FSections.end() ? nullptr : &It->second;
  }
  // The keys of the first section of the name, read once.
  const TSectionKeys* Keys(const std::string& LowerName);

 private:
  // The line in UTF-8: the raw bytes when they are ASCII, else converted into Buffer.
  std::string_view Text(const TLineSpan& L, std::string& Buffer);
  void Index();

  bool FExists = false;
  std::string FRaw;
  std::string FBreak = "\n";  // for new lines: the break of the file's first line
  std::unordered_map<std::string, TSectionSpan> FSections;
  std::unordered_map<std::string, TSectionKeys> FKeys;
  TIconv FCv{"UTF-8", DiskCharset};
};

TIniText::TIniText(const std::string& FileName) {
  TFileRead File = ReadWholeFile(FileName);
  switch (File.Status) {
    case TFileRead::Read:
      break;
    case TFileRead::Missing:
      return;
    case TFileRead::CannotOpen:
      throw EIniFileError("cannot open " + FileName + ": " + std::strerror(File.Err));
    case TFileRead::CannotRead:
      throw EIniFileError("cannot read " + FileName + ": " + std::strerror(File.Err));
    case TFileRead::NotRegular:
    case TFileRead::TooLarge:
      throw EIniFileError(FileName + " is not a regular file");
  }
  FRaw = std::move(File.Data);
  FExists = true;
  Index();
}

std::string_view TIniText::Text(const TLineSpan& L, std::string& Buffer) {
  const std::string_view Line(FRaw.data() + L.Begin, L.End - L.Begin);
  if (IsAscii(Line)) return Line;
  Buffer.clear();
  FCv.Convert(Line, Buffer, ReplacementChar);
  return Buffer;
}

// One pass over the lines: where the first section of each name begins and ends. Only section
// headers (and the first line, for a byte order mark) are converted.
void TIniText::Index() {
  std::string Buffer, Lower;
  TSectionSpan* Open = nullptr;
  TLineSpan L;
  bool First = true;
  for (size_t Pos = 0; NextLine(FRaw, Pos, L); Pos = L.Next, First = false) {
    if (First && L.Next > L.End) FBreak = FRaw.substr(L.End, L.Next - L.End);
    if (!First && FirstKept(std::string_view(FRaw.data() + L.Begin, L.End - L.Begin)) != '[')
      continue;
    const TLineInfo Info = Analyse(Text(L, Buffer), First);
    if (Info.Kind != TLineKind::Section) continue;
    if (Open) Open->End = L.Begin;
    Open = nullptr;
    Lower.assign(Info.Name);
    LowerAsciiInPlace(Lower);
    const auto [It, Added] = FSections.try_emplace(Lower);
    if (!Added) continue;
    Open = &It->second;
    Open->Header = L.Begin;
    Open->Body = L.Next;
    Open->HeaderEnded = L.Next > L.End;
  }
  if (Open) Open->End = FRaw.size();
}

const TSectionKeys* TIniText::Keys(const std::string& LowerName) {
  const TSectionSpan* S = FindSection(LowerName);
  if (!S) return nullptr;
  const auto [It, Added] = FKeys.try_emplace(LowerName);
  TSectionKeys& K = It->second;
  if (!Added) return &K;
  K.InsertAt = S->Body;
  K.InsertEnded = S->HeaderEnded;
  std::string Buffer, Lower;
  TLineSpan L;
  const bool FirstLine = S->Header == 0;
  for (size_t Pos = S->Body; Pos < S->End && NextLine(FRaw, Pos, L); Pos = L.Next) {
    const std::string_view Line(FRaw.data() + L.Begin, L.End - L.Begin);
    const char C = FirstKept(Line);
    if (C == 0 || C == ';' || C == '#' || Line.find('=') == std::string_view::npos) continue;
    const TLineInfo Info = Analyse(Text(L, Buffer), FirstLine && L.Begin == 0);
    if (Info.Kind != TLineKind::Key) continue;
    K.InsertAt = L.Next;
    K.InsertEnded = L.Next > L.End;
    Lower.assign(Info.Name);
    LowerAsciiInPlace(Lower);
    const auto [Key, New] = K.Keys.try_emplace(Lower);
    if (New) Key->second = TKeyLine{L.Begin, L.End, std::string(Info.Value)};
  }
  return &K;
}

// ---- names and values

bool HasLineBreakOrNul(std::string_view S) {
  return S.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CheckNames(const std::string& Section, const std::string& Ident, const std::string& Value) {
  std::string_view S = TrimControl(Section), K = TrimControl(Ident);
  if (S.empty() || K.empty()) throw std::invalid_argument("empty section or key name");
  if (HasLineBreakOrNul(Section) || HasLineBreakOrNul(Ident) || HasLineBreakOrNul(Value))
    throw std::invalid_argument("line break or NUL in a section, key or value");
  if (S.find(']') != std::string_view::npos) throw std::invalid_argument("']' in a section name");
  if (K.find('=') != std::string_view::npos || K[0] == ';' || K[0] == '#' || K[0] == '[')
    throw std::invalid_argument("key name would not read back: " + Ident);
}

// A value as its line holds it: enclosed in double quotes where the reading would otherwise
// trim it or take a pair of enclosing quotes off it, so that it reads back as written.
std::string StoredValue(const std::string& Value) {
  if (Value.empty()) return Value;
  const auto Blank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  const bool Quoted = Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
                      Value.back() == Value.front();
  if (Blank(Value.front()) || Blank(Value.back()) || Quoted) return '"' + Value + '"';
  return Value;
}

std::string Encode(const std::string& Utf8) {
  if (IsAscii(Utf8)) return Utf8;
  std::string Out;
  TIconv Cv(DiskCharset, "UTF-8");
  if (!Cv.Convert(Utf8, Out, nullptr)) throw std::invalid_argument("text is not UTF-8");
  return Out;
}

std::string LowerName(std::string_view Name) {
  return LowerAscii(TrimControl(Name));
}

// ---- atomic replace

[[noreturn]] void Fail(const std::string& What, const std::string& FileName, int Err) {
  throw EIniFileError(What + " " + FileName + ": " + std::strerror(Err));
}

std::string FolderOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

// The file that a write replaces: the target of a symbolic link, else the name itself.
std::string WriteTarget(const std::string& FileName) {
  struct stat St;
  if (lstat(FileName.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return FileName;
  const TMallocText Real(realpath(FileName.c_str(), nullptr));
  if (!Real) Fail("cannot resolve", FileName, errno);
  return Real.Get();
}

void ReplaceFile(const std::string& FileName, const std::string& Data) {
  static std::atomic<unsigned> Counter{0};
  std::string Target = WriteTarget(FileName);
  struct stat Old;
  bool HadOld = stat(Target.c_str(), &Old) == 0;
  if (HadOld && faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0)
    Fail("cannot write", Target, errno);

  std::string Temp;
  int Fd = -1;
  for (int Try = 0; Fd < 0; ++Try) {
    Temp = Target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(Counter++);
    Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0 && (errno != EEXIST || Try >= 100)) Fail("cannot create", Temp, errno);
  }
  TFd File(Fd);
  auto Abandon = [&](const char* What, int Err) {
    close(File.Release());
    unlink(Temp.c_str());
    Fail(What, Temp, Err);
  };
  if (HadOld && fchmod(File.Get(), Old.st_mode & 07777) != 0)
    Abandon("cannot set the mode of", errno);
  size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(File.Get(), Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Abandon("cannot write", errno);
    Done += static_cast<size_t>(N);
  }
  if (fsync(File.Get()) != 0) Abandon("cannot flush", errno);
  if (close(File.Release()) != 0) {
    int Err = errno;
    unlink(Temp.c_str());
    Fail("cannot close", Temp, Err);
  }
  if (rename(Temp.c_str(), Target.c_str()) != 0) {
    int Err = errno;
    unlink(Temp.c_str());
    Fail("cannot replace", Target, Err);
  }
  // Makes the rename itself durable; the new file is complete whether or not this succeeds.
  const TFd Dir(open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Dir || fsync(Dir.Get()) != 0)
    g_debug("the folder of %s not flushed: %s", Target.c_str(), std::strerror(errno));
}

bool ParseWholeInt(std::string_view S, int& Value) {
  if (!S.empty() && S[0] == '+') {
    S.remove_prefix(1);
    if (S.empty() || S[0] == '-') return false;
  }
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Value);
  return Ec == std::errc() && End == S.data() + S.size();
}

}  // namespace

// ---- reading

struct TIniSnapshot::TImpl {
  explicit TImpl(const std::string& FileName) : Text(FileName) {}
  TIniText Text;
};

TIniSnapshot::TIniSnapshot(const TIniFile& File) {
  try {
    F = std::make_unique<TImpl>(File.FileName());
  } catch (const std::exception& E) {
    // Unreadable (or not there yet): every read gives its default.
    g_debug("settings snapshot empty: %s", E.what());
  }
}

TIniSnapshot::~TIniSnapshot() = default;

std::string TIniSnapshot::ReadString(const std::string& Section, const std::string& Ident,
                                     const std::string& Default) const {
  if (!F) return Default;
  try {
    const TSectionKeys* Keys = F->Text.Keys(LowerName(Section));
    if (!Keys) return Default;
    const auto It = Keys->Keys.find(LowerName(Ident));
    return It == Keys->Keys.end() ? Default : It->second.Value;
  } catch (const std::exception& E) {
    g_warning("setting [%s] %s read as its default: %s", Section.c_str(), Ident.c_str(), E.what());
    return Default;
  }
}

int TIniSnapshot::ReadInteger(const std::string& Section, const std::string& Ident,
                              int Default) const {
  std::string S = ReadString(Section, Ident, "");
  int Value = 0;
  return ParseWholeInt(S, Value) ? Value : Default;
}

bool TIniSnapshot::ReadBool(const std::string& Section, const std::string& Ident,
                            bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

// ---- writing

struct TIniUpdate::TImpl {
  explicit TImpl(const std::string& Name) : FileName(Name), Text(Name) {}

  struct TNewKey {
    std::string Lower, Line;
  };
  struct TNewSection {
    std::string Lower, Header;
    std::vector<TNewKey> Keys;
  };
  static void Put(std::vector<TNewKey>& Keys, const std::string& Lower, std::string Line) {
    for (TNewKey& K : Keys)
      if (K.Lower == Lower) {
        K.Line = std::move(Line);
        return;
      }
    Keys.push_back({Lower, std::move(Line)});
  }

  std::string FileName;
  TIniText Text;
  std::unordered_map<size_t, std::string> Replaced;  // by the line's start: its new bytes
  std::unordered_map<std::string, std::vector<TNewKey>> Added;  // keys new in a section
  std::vector<TNewSection> NewSections;  // at the end of the file, in the order written
};

TIniUpdate::TIniUpdate(const TIniFile& File) : F(std::make_unique<TImpl>(File.FileName())) {}

TIniUpdate::~TIniUpdate() = default;

void TIniUpdate::WriteString(const std::string& Section, const std::string& Ident,
                             const std::string& Value) {
  CheckNames(Section, Ident, Value);
  const std::string_view S = TrimControl(Section), K = TrimControl(Ident);
  std::string Line = Encode(std::string(K) + "=" + StoredValue(Value));
  const std::string LowerS = LowerName(S), LowerK = LowerName(K);
  if (const TSectionKeys* Keys = F->Text.Keys(LowerS)) {
    const auto It = Keys->Keys.find(LowerK);
    if (It != Keys->Keys.end())
      F->Replaced[It->second.Begin] = std::move(Line);
    else
      TImpl::Put(F->Added[LowerS], LowerK, std::move(Line));
    return;
  }
  for (TImpl::TNewSection& N : F->NewSections)
    if (N.Lower == LowerS) {
      TImpl::Put(N.Keys, LowerK, std::move(Line));
      return;
    }
  std::string Header = Encode("[" + std::string(S) + "]");
  F->NewSections.push_back({LowerS, std::move(Header), {{LowerK, std::move(Line)}}});
}

void TIniUpdate::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

std::string TIniUpdate::Text() const {
  const std::string& Raw = F->Text.Raw();
  const std::string& Break = F->Text.Break();
  // The changes by their place in the old text: a line replaced, or lines inserted.
  struct TChange {
    size_t At, Erase;
    std::string Bytes;
  };
  std::vector<TChange> Changes;
  size_t Extra = 0;
  for (auto& [At, Bytes] : F->Replaced) {
    const size_t Next = Raw.find('\n', At);
    size_t End = Next == std::string::npos ? Raw.size() : Next;
    if (Next != std::string::npos && End > At && Raw[End - 1] == '\r') --End;
    Changes.push_back({At, End - At, Bytes});
    Extra += Bytes.size();
  }
  std::string Tail;  // inserted at the end of the file
  for (const auto& [Lower, Keys] : F->Added) {
    const TSectionKeys* S = F->Text.Keys(Lower);
    std::string Bytes;
    if (!S->InsertEnded) Bytes += Break;
    for (const TImpl::TNewKey& K : Keys) Bytes += K.Line + Break;
    if (S->InsertAt == Raw.size())
      Tail += Bytes;
    else
      Changes.push_back({S->InsertAt, 0, std::move(Bytes)});
  }
  for (const TImpl::TNewSection& N : F->NewSections) {
    if (Tail.empty() && !Raw.empty() && Raw.back() != '\n') Tail += Break;
    Tail += N.Header + Break;
    for (const TImpl::TNewKey& K : N.Keys) Tail += K.Line + Break;
  }
  std::sort(Changes.begin(), Changes.end(),
            [](const TChange& A, const TChange& B) { return A.At < B.At; });
  for (const TChange& C : Changes) Extra += C.Bytes.size();
  std::string Out;
  Out.reserve(Raw.size() + Extra + Tail.size());
  size_t Pos = 0;
  for (const TChange& C : Changes) {
    Out.append(Raw, Pos, C.At - Pos);
    Out += C.Bytes;
    Pos = C.At + C.Erase;
  }
  Out.append(Raw, Pos, std::string::npos);
  Out += Tail;
  return Out;
}

void TIniUpdate::Commit() {
  ReplaceFile(F->FileName, Text());
}

// ---- one key per call

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  return TIniSnapshot(*this).ReadString(Section, Ident, Default);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  return TIniSnapshot(*this).ReadInteger(Section, Ident, Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return TIniSnapshot(*this).ReadBool(Section, Ident, Default);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  CheckNames(Section, Ident, Value);
  TIniUpdate Update(*this);
  Update.WriteString(Section, Ident, Value);
  Update.Commit();
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}
