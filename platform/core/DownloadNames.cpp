#include "DownloadNames.h"

#include <random>

namespace {

constexpr std::string_view kPartMark = ".part-";
constexpr size_t kSuffixLength = 6;

bool IsLetterOrDigit(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

}  // namespace

bool HoldsControlCharacter(std::string_view Text) {
  for (const char C : Text) {
    const unsigned char B = static_cast<unsigned char>(C);
    if (B < 0x20 || B == 0x7F) return true;
  }
  return false;
}

std::string SavedNamePart(std::string_view Url) {
  const size_t Slash = Url.rfind('/');
  return std::string(Slash == std::string_view::npos ? Url : Url.substr(Slash + 1));
}

std::string SavedFileName(std::string_view Folder, std::string_view Url) {
  std::string Name(Folder);
  Name += '/';
  Name += SavedNamePart(Url);
  return Name;
}

bool IsSavableName(std::string_view Name) {
  return !Name.empty() && Name != "." && Name != ".." && !HoldsControlCharacter(Name);
}

std::string PartialDownloadName(std::string_view Name, std::string_view Suffix) {
  std::string Out = ".";
  Out += Name.substr(0, kPartialNameMax);
  Out += kPartMark;
  Out += Suffix;
  return Out;
}

bool IsPartialDownloadName(std::string_view Name) {
  const size_t Fixed = 1 + kPartMark.size() + kSuffixLength;
  if (Name.size() < Fixed + 1 || Name.size() > Fixed + kPartialNameMax) return false;
  if (Name.front() != '.') return false;
  const std::string_view Suffix = Name.substr(Name.size() - kSuffixLength);
  for (const char C : Suffix)
    if (!IsLetterOrDigit(C)) return false;
  return Name.substr(Name.size() - kSuffixLength - kPartMark.size(), kPartMark.size()) == kPartMark;
}

std::string RandomSuffix() {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 Random{std::random_device{}()};
  std::uniform_int_distribution<size_t> Pick(0, sizeof Letters - 2);
  std::string Suffix;
  for (size_t I = 0; I < kSuffixLength; ++I) Suffix += Letters[Pick(Random)];
  return Suffix;
}
