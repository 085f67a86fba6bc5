// An INI (profile) file.
//
// - Section and key names compare without regard to case (A to Z only); a key belongs to the
//   first section of its name, the first line of its name counts. Names and values are trimmed
//   of blanks and control characters; a value enclosed in a pair of equal quotes (" or ') is
//   read without them. Lines beginning with ';' or '#' are comments.
// - A value written reads back as written: one that begins or ends with a blank or control
//   character, or is enclosed in a pair of equal quotes, is written enclosed in double quotes.
// - A write replaces the key's line, or adds the key after the last key of its section, or adds
//   the section at the end of the file; every other line keeps its bytes and line break. The
//   whole file goes to a temporary file beside it, is flushed to disk and renamed over the old
//   one, so the file is either the old one or the new one, never half written. A write that
//   fails throws EIniFileError and leaves the file as it was; so does one on a file that exists
//   but cannot be read or written (it is never replaced by a file made without its contents).
// - On disk the text is GB18030, in memory UTF-8. A line holding bytes that are not GB18030 is
//   read with U+FFFD for each such byte and written back with its bytes untouched unless its
//   key is the one written.
// - Reading and writing take time in proportion to the file's size: the file is read once, the
//   sections are found in one pass, and only the section headers and the lines of the sections
//   asked for are converted.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One key per call: each read reads the file, each write reads and replaces it.
class TIniFile {
 public:
  explicit TIniFile(std::string FileName);

  const std::string& FileName() const { return FFileName; }

  // Never throw for a missing, unreadable or malformed file.
  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  // A value that is not a whole decimal number within int (optional sign, digits) gives Default.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  // As ReadInteger with Default as 1 or 0: 0 is false, any other number true.
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;

  // Throw EIniFileError when the file cannot be read or replaced, and std::invalid_argument for
  // an empty name, a line break or NUL in a name or value, ']' in a section name, '=' in a key
  // or a key that would read as a comment or section, and for text that is not UTF-8.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);

 private:
  std::string FFileName;
};

// The file read once for several reads; they answer as TIniFile's would at that moment.
class TIniSnapshot {
 public:
  explicit TIniSnapshot(const TIniFile& File);
  ~TIniSnapshot();
  TIniSnapshot(const TIniSnapshot&) = delete;
  TIniSnapshot& operator=(const TIniSnapshot&) = delete;

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Several writes on one reading of the file, which replace it once, at Commit: the file then
// holds what the writes one after another would have made of it.
class TIniUpdate {
 public:
  // Reads the file; throws EIniFileError when it exists but cannot be read.
  explicit TIniUpdate(const TIniFile& File);
  ~TIniUpdate();
  TIniUpdate(const TIniUpdate&) = delete;
  TIniUpdate& operator=(const TIniUpdate&) = delete;

  // As TIniFile's, in memory: a refused name or value throws std::invalid_argument and leaves the
  // update as it was.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);

  // The file's new text.
  std::string Text() const;
  // Replaces the file with Text() at once; throws EIniFileError and keeps the old file when that
  // fails.
  void Commit();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};
