#include "ReportPages.h"

#include <glib.h>

#include <initializer_list>
#include <stdexcept>

#include "WebPageDoc.h"

namespace {

// Every format's first "%s" in the header and empty-list rows is the page so far.
constexpr std::string_view PictureHeader =
    R"(%s<tr><td class="yemei" colspan="4">图片提取</td></tr>)";
// The pictures load as they come near the view: a report of thousands whose loads fail late
// would otherwise lay out and repaint the whole page for each failure, for minutes.
constexpr std::string_view PictureCell =
    R"(<td width="100"><img src="%s" alt="%s" loading="lazy" /><br><a href=%s target=_blank class="moreintro" onclick="return false;">保存本图片</a></td>)";
constexpr std::string_view PictureEmpty =
    R"(%s<tr><td colspan="4">没有任何图片。</td></tr></table></body></html>)";

constexpr std::string_view FlashHeader =
    R"(%s<tr><td class="yemei" colspan="4">Flash提取</td></tr>)";
constexpr std::string_view FlashCell =
    R"(<td width="100"><a href="%s" target="_blank"><object><param name="movie" value="%s"><embed src="%s"></embed></object></a><a href=%s target=_blank onclick="return false;">保存本Flash</a></td>)";
constexpr std::string_view FlashEmpty =
    R"(%s<tr><td colspan="4">没有任何动画。</td></tr></table></body></html>)";

constexpr std::string_view OtherHeader =
    R"(%s<tr><td class="yemei" colspan="4">其他提取</td></tr>)";
constexpr std::string_view OtherCell =
    R"(<td width="100"><a href="%s" target="_blank">%s</a></td>)";
constexpr std::string_view OtherEmpty =
    R"(%s<tr colspan="4"><td>没有任何其他资源。</td></tr></table></body></html>)";

constexpr std::string_view RowStart = "<tr>";
constexpr std::string_view RowEnd = "</tr>";
constexpr std::string_view EndingOpenRow = "</tr></table></body></html>";
constexpr std::string_view EndingClosedRow = "</table></body></html>";

// Appends Format with each "%s" replaced by the next value, escaped; an empty value in an
// unquoted attribute is written as "".
void AppendFormat(std::string& Out, std::string_view Format,
                  std::initializer_list<std::string_view> Values) {
  size_t Pos = 0;
  for (std::string_view Value : Values) {
    const size_t Hit = Format.find("%s", Pos);
    if (Hit == std::string_view::npos) throw std::logic_error("format has too few placeholders");
    Out.append(Format.substr(Pos, Hit - Pos));
    // An empty unquoted attribute value would take the next attribute as its value.
    if (Value.empty() && Hit > 0 && Format[Hit - 1] == '=')
      Out.append("\"\"");
    else
      AppendHtmlEscaped(Out, Value);
    Pos = Hit + 2;
  }
  if (Format.find("%s", Pos) != std::string_view::npos)
    throw std::logic_error("format has too many placeholders");
  Out.append(Format.substr(Pos));
}

// Fills a format whose one placeholder, at its start, takes the page so far.
void AppendToPage(std::string& Page, std::string_view Format) {
  if (Format.substr(0, 2) != "%s") throw std::logic_error("format does not start with the page");
  Page.append(Format.substr(2));
}

const std::string& Entry(const TStringList* List, int Index) {
  if (!List) throw std::out_of_range("no list");
  return (*List)[Index];
}

// The common procedure. CellSize(I) estimates the bytes of entry I's cell; AppendCell(Cell, I)
// appends the cell of entry I and throws when it cannot be built.
template <class TCellSize, class TAppendCell>
std::string BuildPage(const TStringList& Template, std::string_view Header, std::string_view Empty,
                      const TStringList* List, TCellSize CellSize, TAppendCell AppendCell) {
  std::string Page;
  try {
    Page = Template.Text();
    AppendToPage(Page, Header);
    if (!List) return Page;
    const int Count = List->Count();
    if (Count == 0) {
      AppendToPage(Page, Empty);
      return Page;
    }

    size_t Extra = EndingOpenRow.size();
    for (int I = 0; I < Count; ++I) Extra += CellSize(I) + RowStart.size() + RowEnd.size();
    Page.reserve(Page.size() + Extra);

    std::string Cell;
    int Counter = 0;  // cells in the open row
    for (int I = 0; I < Count; ++I) {
      try {
        Cell.clear();
        if (Counter == 0) Cell.append(RowStart);
        AppendCell(Cell, I);
        if (Counter == 3) Cell.append(RowEnd);
      } catch (const std::exception& E) {
        g_debug("report cell %d left out: %s", I, E.what());
        continue;
      } catch (...) {
        g_debug("report cell %d left out", I);
        continue;
      }
      Counter = (Counter + 1) % 4;
      Page.append(Cell);
    }
    Page.append(Counter != 0 ? EndingOpenRow : EndingClosedRow);
  } catch (const std::exception& E) {
    // The page as built so far.
    g_debug("report page cut short: %s", E.what());
  } catch (...) {
    g_debug("report page cut short");
  }
  return Page;
}

}  // namespace

void AppendHtmlEscaped(std::string& Out, std::string_view Value) {
  size_t Run = 0;
  for (size_t I = 0; I < Value.size(); ++I) {
    std::string_view Ref;
    switch (Value[I]) {
      case '&':
        Ref = "&amp;";
        break;
      case '<':
        Ref = "&lt;";
        break;
      case '>':
        Ref = "&gt;";
        break;
      case '"':
        Ref = "&quot;";
        break;
      case '\'':
        Ref = "&#39;";
        break;
      case '\t':
        Ref = "&#9;";
        break;
      case '\n':
        Ref = "&#10;";
        break;
      case '\f':
        Ref = "&#12;";
        break;
      case '\r':
        Ref = "&#13;";
        break;
      case ' ':
        Ref = "&#32;";
        break;
      default:
        continue;
    }
    Out.append(Value.substr(Run, I - Run));
    Out.append(Ref);
    Run = I + 1;
  }
  Out.append(Value.substr(Run));
}

std::string HtmlEscape(std::string_view Value) {
  std::string R;
  R.reserve(Value.size());
  AppendHtmlEscaped(R, Value);
  return R;
}

std::string BuildPicturePageText(const TStringList& Template, const TStringList* PictureList,
                                 const TStringList* PictureAltList) {
  return BuildPage(
      Template, PictureHeader, PictureEmpty, PictureList,
      [&](int I) { return PictureCell.size() + 2 * (*PictureList)[I].size(); },
      [&](std::string& Cell, int I) {
        const std::string& Url = Entry(PictureList, I);
        AppendFormat(Cell, PictureCell, {Url, Entry(PictureAltList, I), Url});
      });
}

std::string BuildFlashPageText(const TStringList& Template, const TStringList* FlashList) {
  return BuildPage(
      Template, FlashHeader, FlashEmpty, FlashList,
      [&](int I) { return FlashCell.size() + 4 * (*FlashList)[I].size(); },
      [&](std::string& Cell, int I) {
        const std::string& Url = Entry(FlashList, I);
        AppendFormat(Cell, FlashCell, {Url, Url, Url, Url});
      });
}

std::string BuildOtherPageText(const TStringList& Template, const TStringList* OtherList) {
  return BuildPage(
      Template, OtherHeader, OtherEmpty, OtherList,
      [&](int I) { return OtherCell.size() + 2 * (*OtherList)[I].size(); },
      [&](std::string& Cell, int I) {
        const std::string& Url = Entry(OtherList, I);
        AppendFormat(Cell, OtherCell, {Url, Url});
      });
}

std::string BuildPicturePageText(const TStringList& Template) {
  return BuildPicturePageText(Template, WebPageDoc.PictureList.get(),
                              WebPageDoc.PictureAltList.get());
}

std::string BuildFlashPageText(const TStringList& Template) {
  return BuildFlashPageText(Template, WebPageDoc.FlashList.get());
}

std::string BuildOtherPageText(const TStringList& Template) {
  return BuildOtherPageText(Template, WebPageDoc.OtherList.get());
}

std::string JoinLinesWithCrLf(const std::string& Text) {
  // As a string list's SetText then Text, in one pass over the text.
  std::string Out;
  Out.reserve(Text.size() + 2);
  size_t Start = 0;
  const size_t N = Text.size();
  while (Start < N) {
    const size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) {
      Out.append(Text, Start, std::string::npos);
      Out.append("\r\n");
      break;
    }
    Out.append(Text, Start, End - Start);
    Out.append("\r\n");
    Start = End + ((Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n') ? 2 : 1);
  }
  return Out;
}
