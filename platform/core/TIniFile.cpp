#include "TIniFile.h"

#include <fcntl.h>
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
#include <utility>
#include <vector>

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

// ---- names and lines

struct TIniLine {
  std::string Raw;    // bytes on disk, without the line break
  std::string Break;  // "\n", "\r\n", or "" for a last line without one
  std::string Text;   // UTF-8, best effort
};

enum class TLineKind { Other, Section, Key };

struct TLineInfo {
  TLineKind Kind = TLineKind::Other;
  std::string_view Name;
  std::string_view Value;
};

TLineInfo Analyse(const TIniLine& Line, bool First) {
  std::string_view T = Line.Text;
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

struct TIniText {
  bool Exists = false;
  std::vector<TIniLine> Lines;
  std::string Break = "\n";  // for new lines: the break of the file's first line
};

TIniText ParseText(const std::string& Data) {
  TIniText R;
  TIconv Cv("UTF-8", DiskCharset);
  bool BreakSeen = false;
  size_t Pos = 0;
  while (Pos < Data.size()) {
    size_t Nl = Data.find('\n', Pos);
    TIniLine L;
    if (Nl == std::string::npos) {
      L.Raw = Data.substr(Pos);
      Pos = Data.size();
    } else {
      size_t End = Nl;
      if (End > Pos && Data[End - 1] == '\r') --End;
      L.Raw = Data.substr(Pos, End - Pos);
      L.Break = Data.substr(End, Nl + 1 - End);
      Pos = Nl + 1;
      if (!BreakSeen) {
        R.Break = L.Break;
        BreakSeen = true;
      }
    }
    Cv.Convert(L.Raw, L.Text, ReplacementChar);
    R.Lines.push_back(std::move(L));
  }
  return R;
}

// Reads the whole file. A missing file gives Exists false; any other failure throws.
TIniText LoadFile(const std::string& FileName) {
  int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    if (errno == ENOENT) return {};
    throw EIniFileError("cannot open " + FileName + ": " + std::strerror(errno));
  }
  struct stat St;
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    close(Fd);
    throw EIniFileError(FileName + " is not a regular file");
  }
  std::string Data;
  char Buf[65536];
  for (;;) {
    ssize_t N = read(Fd, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      int Err = errno;
      close(Fd);
      throw EIniFileError("cannot read " + FileName + ": " + std::strerror(Err));
    }
    if (N == 0) break;
    Data.append(Buf, static_cast<size_t>(N));
  }
  close(Fd);
  TIniText R = ParseText(Data);
  R.Exists = true;
  return R;
}

struct TKeyPlace {
  int SectionLine = -1;  // header of the first section of the name
  int KeyLine = -1;      // first line of the key in that section
  int LastKeyLine = -1;  // last key line of that section
};

TKeyPlace FindKey(const TIniText& Ini, std::string_view Section, std::string_view Ident) {
  TKeyPlace P;
  bool In = false;
  for (int I = 0; I < static_cast<int>(Ini.Lines.size()); ++I) {
    TLineInfo Info = Analyse(Ini.Lines[I], I == 0);
    if (Info.Kind == TLineKind::Section) {
      if (In) break;
      if (SameTextNoCase(Info.Name, Section)) {
        In = true;
        P.SectionLine = I;
      }
    } else if (In && Info.Kind == TLineKind::Key) {
      P.LastKeyLine = I;
      if (P.KeyLine < 0 && SameTextNoCase(Info.Name, Ident)) P.KeyLine = I;
    }
  }
  return P;
}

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
  std::string Out;
  TIconv Cv(DiskCharset, "UTF-8");
  if (!Cv.Convert(Utf8, Out, nullptr)) throw std::invalid_argument("text is not UTF-8");
  return Out;
}

// ---- atomic replace

class TFd {
 public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }

 private:
  int FFd;
};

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
  int Dir = open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    fsync(Dir);
    close(Dir);
  }
}

std::string Serialize(const TIniText& Ini) {
  std::string R;
  for (const TIniLine& L : Ini.Lines) {
    R += L.Raw;
    R += L.Break;
  }
  return R;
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

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  try {
    TIniText Ini = LoadFile(FFileName);
    TKeyPlace P = FindKey(Ini, TrimControl(Section), TrimControl(Ident));
    if (P.KeyLine < 0) return Default;
    return std::string(Analyse(Ini.Lines[P.KeyLine], P.KeyLine == 0).Value);
  } catch (...) {
    return Default;
  }
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  std::string S = ReadString(Section, Ident, "");
  int Value = 0;
  return ParseWholeInt(S, Value) ? Value : Default;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  CheckNames(Section, Ident, Value);
  std::string_view S = TrimControl(Section), K = TrimControl(Ident);
  std::string KeyLine = Encode(std::string(K) + "=" + StoredValue(Value));

  TIniText Ini = LoadFile(FFileName);
  TKeyPlace P = FindKey(Ini, S, K);
  auto Insert = [&Ini](size_t At, std::string Raw) {
    if (At > 0 && Ini.Lines[At - 1].Break.empty()) Ini.Lines[At - 1].Break = Ini.Break;
    TIniLine L;
    L.Raw = std::move(Raw);
    L.Break = Ini.Break;
    Ini.Lines.insert(Ini.Lines.begin() + static_cast<std::ptrdiff_t>(At), std::move(L));
  };
  if (P.KeyLine >= 0) {
    Ini.Lines[P.KeyLine].Raw = KeyLine;
  } else if (P.SectionLine >= 0) {
    Insert(static_cast<size_t>(std::max(P.SectionLine, P.LastKeyLine)) + 1, KeyLine);
  } else {
    Insert(Ini.Lines.size(), Encode("[" + std::string(S) + "]"));
    Insert(Ini.Lines.size(), KeyLine);
  }
  ReplaceFile(FFileName, Serialize(Ini));
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}
