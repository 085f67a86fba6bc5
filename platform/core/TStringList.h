// A list of text lines: unsorted, repeats allowed, adding appends at the end.
#pragma once

#include <deque>
#include <string>

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList(TStringList&&) noexcept = default;
  TStringList& operator=(const TStringList&) = default;
  TStringList& operator=(TStringList&&) noexcept = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Throws std::out_of_range for an index outside 0 .. Count()-1.
  const std::string& operator[](int Index) const;

  virtual int Add(const std::string& S);
  virtual void Put(int Index, const std::string& S);
  virtual void Delete(int Index);
  virtual void Clear();

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines by the text split at CR, LF or CR LF; a last line without a break counts.
  void SetText(const std::string& Value);

  std::deque<std::string>::const_iterator begin() const { return FItems.begin(); }
  std::deque<std::string>::const_iterator end() const { return FItems.end(); }

 private:
  // A deque: adding never moves the lines already held, so a list of millions grows in steps of
  // constant cost.
  std::deque<std::string> FItems;
};
