// The text of the report pages: the template "PAGE1", a header row, the list's entries four cells
// to a row, and the ending. A pure function of the template and the lists; the window loads it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "TStringList.h"
#include "WebPageDoc.h"

// The name under which the builders ask for the template.
inline constexpr const char* ReportTemplateName = "page1";

// Appends Value with & < > " ' and the blanks that end an unquoted attribute value (tab, LF, FF,
// CR, space) written as character references, so the value cannot add markup in a text or in a
// quoted or unquoted attribute, and reads back unchanged. Other bytes are copied as they are.
void AppendHtmlEscaped(std::string& Out, std::string_view Value);

// Builds a report page from the template's lines and the report's lists. A missing list ends the
// build after the header row; a cell that cannot be built (no alternative text at its position)
// is left out and does not count towards its row.
std::string BuildPicturePageText(const TStringList& Template, const TStringList* PictureList,
                                 const TStringList* PictureAltList);
std::string BuildFlashPageText(const TStringList& Template, const TStringList* FlashList);
std::string BuildOtherPageText(const TStringList& Template, const TStringList* OtherList);

// The same from the lists of Doc.
std::string BuildPicturePageText(const TStringList& Template, const TWebPageDOC& Doc);
std::string BuildFlashPageText(const TStringList& Template, const TWebPageDOC& Doc);
std::string BuildOtherPageText(const TStringList& Template, const TWebPageDOC& Doc);

enum class TReportKind { Picture, Flash, Other };

// The lists a report is built from (Alt: the pictures' alternative texts).
struct TReportLists {
  const TStringList* List = nullptr;
  const TStringList* Alt = nullptr;
};

// Builds a report page a slice at a time, so that the GUI thread can turn its loop in between.
// Lists() is asked again before every slice and nothing of a list is held from one slice to the
// next: an entry gone meanwhile ends the page. With JoinCrLf the text comes with its lines joined
// by CR LF, the bytes of JoinLinesWithCrLf of the page built at once.
class TReportPageBuilder {
 public:
  TReportPageBuilder(TReportKind Kind, const TStringList& Template,
                     std::function<TReportLists()> Lists, bool JoinCrLf);
  // Does the work of up to Entries entries; true once the page is complete.
  bool Step(int Entries);
  bool Done() const { return FStage == TStage::Done; }
  // The page as built so far; the builder is spent.
  std::string Take() { return std::move(FOut); }

 private:
  enum class TStage { Head, Estimate, Cells, Done };
  void StepOrThrow(int Entries);
  void AppendText(std::string_view Text);
  void AppendCell(const TReportLists& Lists, int I);
  size_t CellSize(const TReportLists& Lists, int I) const;
  void End();

  TReportKind FKind;
  TStringList FTemplate;
  std::function<TReportLists()> FLists;
  bool FJoin;
  TStage FStage = TStage::Head;
  std::string FOut, FCell;
  int FIndex = 0;
  int FCounter = 0;  // cells in the open row
  size_t FExtra = 0;
  bool FLineOpen = false, FAfterCr = false;  // of the joined text
};

// Text split at CR, LF or CR LF and joined again with CR LF after every line, as a page is
// handed to the browser.
std::string JoinLinesWithCrLf(const std::string& Text);
