// The text of the report pages: the template "PAGE1", a header row, the list's entries four cells
// to a row, and the ending. A pure function of the template and the lists; the window loads it.
#pragma once

#include <string>
#include <string_view>

#include "TStringList.h"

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

// The same from the lists of WebPageDoc.
std::string BuildPicturePageText(const TStringList& Template);
std::string BuildFlashPageText(const TStringList& Template);
std::string BuildOtherPageText(const TStringList& Template);

// Text split at CR, LF or CR LF and joined again with CR LF after every line, as a page is
// handed to the browser.
std::string JoinLinesWithCrLf(const std::string& Text);
