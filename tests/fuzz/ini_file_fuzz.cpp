// The settings-file reader and writer on any file: input "Section NUL Key NUL Value NUL File".
// Reading never throws; a write either refuses and leaves the file as it was, or the key reads
// back exactly as written and no other key reads differently; writes gathered in one update make
// the file that they make one at a time.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "TIniFile.h"
#include "Utf8.h"

namespace {

std::string_view Trim(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 32) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32) --E;
  return S.substr(B, E - B);
}

bool SameName(std::string_view A, std::string_view B) {
  A = Trim(A);
  B = Trim(B);
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X + 32);
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

using TPair = std::pair<std::string, std::string>;

// Section and key names as the raw lines show them: a first guess at what the file holds.
std::vector<TPair> NamesInFile(std::string_view File) {
  std::vector<TPair> R;
  std::string Section;
  while (!File.empty() && R.size() < 12) {
    const size_t Nl = File.find('\n');
    std::string_view Line = Trim(File.substr(0, Nl));
    File = Nl == std::string_view::npos ? std::string_view() : File.substr(Nl + 1);
    if (Line.empty()) continue;
    if (Line[0] == '[') {
      Section = std::string(Line.substr(1, Line.find(']') - 1));
    } else if (const size_t Eq = Line.find('='); Eq != std::string_view::npos) {
      R.emplace_back(Section, std::string(Line.substr(0, Eq)));
    }
  }
  return R;
}

// A plain decimal number that ReadInteger must accept.
bool IsSmallNumber(const std::string& S) {
  size_t I = (!S.empty() && (S[0] == '-' || S[0] == '+')) ? 1 : 0;
  if (I == S.size() || S.size() - I > 9) return false;
  for (; I < S.size(); ++I)
    if (S[I] < '0' || S[I] > '9') return false;
  return S[0] != '+' || S.size() < 2 || S[1] != '-';
}

// Names and a value that a write must take: UTF-8 (outside the private use area, where a few
// characters have no GB18030 form in iconv), non-empty trimmed names, no line break or NUL,
// no ']' in the section, no '=' in the key, and a key that does not read as a comment or section.
bool Writable(const std::string& Section, const std::string& Key, const std::string& Value) {
  for (const std::string* S : {&Section, &Key, &Value}) {
    if (!qelfuzz::IsValidUtf8(*S) ||
        S->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return false;
    for (size_t I = 0; I + 2 < S->size(); ++I) {
      const auto C = static_cast<unsigned char>((*S)[I]),
                 D = static_cast<unsigned char>((*S)[I + 1]);
      if (C == 0xEE || (C == 0xEF && D < 0xA4)) return false;  // U+E000 to U+F8FF
    }
  }
  const std::string_view S = Trim(Section), K = Trim(Key);
  return !S.empty() && !K.empty() && S.find(']') == std::string_view::npos &&
         K.find('=') == std::string_view::npos && K[0] != ';' && K[0] != '#' && K[0] != '[';
}

struct TLine {
  std::string_view Text, Break;
};

std::vector<TLine> SplitLines(std::string_view File) {
  std::vector<TLine> R;
  while (!File.empty()) {
    const size_t Nl = File.find('\n');
    if (Nl == std::string_view::npos) {
      R.push_back({File, {}});
      break;
    }
    const size_t End = Nl > 0 && File[Nl - 1] == '\r' ? Nl - 1 : Nl;
    R.push_back({File.substr(0, End), File.substr(End, Nl + 1 - End)});
    File.remove_prefix(Nl + 1);
  }
  return R;
}

// A write changes the file in one place: it replaces one line, or inserts the key's line, or
// adds the section's and the key's lines; a last line without a break may gain one. Every other
// line keeps its bytes and its break.
void CheckChangedInOnePlace(std::string_view Old, std::string_view New) {
  const auto A = SplitLines(Old), B = SplitLines(New);
  auto Same = [&](size_t I, size_t J) {
    if (I + 1 < A.size() || !A[I].Break.empty())
      return A[I].Text == B[J].Text && A[I].Break == B[J].Break;
    // The old last line, which may have gained a break (after a CR it reads as CR LF).
    const std::string Now = std::string(B[J].Text) + std::string(B[J].Break);
    const std::string Was(A[I].Text);
    return Now == Was || Now == Was + "\n" || Now == Was + "\r\n";
  };
  size_t Prefix = 0;
  while (Prefix < A.size() && Prefix < B.size() && Same(Prefix, Prefix)) ++Prefix;
  size_t Suffix = 0;
  while (Suffix < A.size() - Prefix && Suffix < B.size() - Prefix &&
         Same(A.size() - 1 - Suffix, B.size() - 1 - Suffix))
    ++Suffix;
  FUZZ_CHECK(A.size() - Prefix - Suffix <= 1);
  FUZZ_CHECK(B.size() - Prefix - Suffix <= 2);
  FUZZ_CHECK(B.size() >= A.size() && B.size() <= A.size() + 2);
}

const char* const kDefault = "\x01<default>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 4);
  const std::string &Section = Parts[0], &Key = Parts[1], &Value = Parts[2], &File = Parts[3];
  const std::string Path = qelfuzz::TempFolder() + "/defualt.ini";
  qelfuzz::WriteFileBytes(Path, File);
  TIniFile Ini(Path);

  std::vector<TPair> Names = NamesInFile(File);
  Names.emplace_back(Section, Key);
  std::vector<std::string> Before;
  for (const auto& [S, K] : Names) {
    Before.push_back(Ini.ReadString(S, K, kDefault));
    const std::string& V = Before.back();
    if (IsSmallNumber(V)) FUZZ_CHECK(Ini.ReadInteger(S, K, 0) == std::atoi(V.c_str()));
    if (V == kDefault) FUZZ_CHECK(Ini.ReadInteger(S, K, -7) == -7);
  }
  FUZZ_CHECK(qelfuzz::ReadFileBytes(Path) == File);

  try {
    Ini.WriteString(Section, Key, Value);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(!Writable(Section, Key, Value));
    FUZZ_CHECK(qelfuzz::ReadFileBytes(Path) == File);
    return 0;
  }
  CheckChangedInOnePlace(File, qelfuzz::ReadFileBytes(Path));
  // Exactly as written: blanks, control characters and quotes included.
  FUZZ_CHECK(Ini.ReadString(Section, Key, kDefault) == Value);
  for (size_t I = 0; I + 1 < Names.size(); ++I) {
    const auto& [S, K] = Names[I];
    if (SameName(S, Section) && SameName(K, Key)) continue;
    FUZZ_CHECK(Ini.ReadString(S, K, kDefault) == Before[I]);
  }

  // The same write and a second key in one update make the file that the two writes one after
  // the other make, and replace the file only at the commit.
  const std::string OneAtATime = [&] {
    Ini.WriteString(Section, "second", "2");
    return qelfuzz::ReadFileBytes(Path);
  }();
  qelfuzz::WriteFileBytes(Path, File);
  {
    TIniUpdate Update(Ini);
    Update.WriteString(Section, Key, Value);
    Update.WriteString(Section, "second", "2");
    FUZZ_CHECK(qelfuzz::ReadFileBytes(Path) == File);
    Update.Commit();
  }
  // Except for a file of one line ending in CR: the first write's break turns that CR into the
  // file's first CR LF, which the second write then takes for new lines.
  if (File.find('\n') != std::string::npos || File.empty() || File.back() != '\r')
    FUZZ_CHECK(qelfuzz::ReadFileBytes(Path) == OneAtATime);

  // Numbers and flags read back as written.
  const int Number = static_cast<int>(static_cast<uint32_t>(Size) * 2654435761u);
  Ini.WriteInteger(Section, Key, Number);
  FUZZ_CHECK(Ini.ReadInteger(Section, Key, 0) == Number);
  Ini.WriteInteger(Section, Key, static_cast<int>(Size & 1));
  FUZZ_CHECK(Ini.ReadBool(Section, Key, (Size & 1) == 0) == ((Size & 1) != 0));
  return 0;
}
