#include "TStringList.h"

#include <stdexcept>

const std::string& TStringList::operator[](int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("list index out of bounds");
  return FItems[static_cast<size_t>(Index)];
}

int TStringList::Add(const std::string& S) {
  FItems.push_back(S);
  return Count() - 1;
}

void TStringList::Put(int Index, const std::string& S) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("list index out of bounds");
  FItems[static_cast<size_t>(Index)] = S;
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("list index out of bounds");
  FItems.erase(FItems.begin() + Index);
}

void TStringList::Clear() {
  FItems.clear();
}

std::string TStringList::Text() const {
  size_t Size = 0;
  for (const auto& S : FItems) Size += S.size() + 2;
  std::string Result;
  Result.reserve(Size);
  for (const auto& S : FItems) {
    Result += S;
    Result += "\r\n";
  }
  return Result;
}

void TStringList::SetText(const std::string& Value) {
  Clear();
  size_t Start = 0;
  const size_t N = Value.size();
  while (Start < N) {
    size_t End = Value.find_first_of("\r\n", Start);
    if (End == std::string::npos) {
      Add(Value.substr(Start));
      break;
    }
    Add(Value.substr(Start, End - Start));
    Start = End + ((Value[End] == '\r' && End + 1 < N && Value[End + 1] == '\n') ? 2 : 1);
  }
}
