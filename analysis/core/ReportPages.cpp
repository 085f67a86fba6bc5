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

std::string_view HeaderOf(TReportKind Kind) {
  return Kind == TReportKind::Picture ? PictureHeader
         : Kind == TReportKind::Flash ? FlashHeader
                                      : OtherHeader;
}

std::string_view EmptyOf(TReportKind Kind) {
  return Kind == TReportKind::Picture ? PictureEmpty
         : Kind == TReportKind::Flash ? FlashEmpty
                                      : OtherEmpty;
}

std::string BuildPage(TReportKind Kind, const TStringList& Template, const TStringList* List,
                      const TStringList* Alt) {
  TReportPageBuilder Builder(
      Kind, Template,
      [List, Alt] {
        return TReportLists{List, Alt};
      },
      false);
  while (!Builder.Step(1 << 30)) {
  }
  return Builder.Take();
}

}  // namespace

TReportPageBuilder::TReportPageBuilder(TReportKind Kind, const TStringList& Template,
                                       std::function<TReportLists()> Lists, bool JoinCrLf)
    : FKind(Kind), FTemplate(Template), FLists(std::move(Lists)), FJoin(JoinCrLf) {}

bool TReportPageBuilder::Step(int Entries) {
  if (Done()) return true;
  try {
    StepOrThrow(Entries);
  } catch (const std::exception& E) {
    // The page as built so far.
    g_debug("report page cut short: %s", E.what());
    FStage = TStage::Done;
  } catch (...) {
    g_debug("report page cut short");
    FStage = TStage::Done;
  }
  if (Done() && FJoin && FLineOpen) {
    FOut.append("\r\n");
    FLineOpen = false;
  }
  return Done();
}

void TReportPageBuilder::StepOrThrow(int Entries) {
  const TReportLists Lists = FLists();
  const int Count = Lists.List ? Lists.List->Count() : 0;
  switch (FStage) {
    case TStage::Head: {
      std::string Head = FTemplate.Text();
      AppendToPage(Head, HeaderOf(FKind));
      if (FJoin) {
        FOut.reserve(Head.size() + 2);
        AppendText(Head);
      } else {
        FOut = std::move(Head);
      }
      if (!Lists.List) {
        FStage = TStage::Done;
      } else if (Count == 0) {
        std::string Empty;
        AppendToPage(Empty, EmptyOf(FKind));
        AppendText(Empty);
        FStage = TStage::Done;
      } else {
        FExtra = EndingOpenRow.size() + 2;
        FStage = TStage::Estimate;
      }
      return;
    }
    case TStage::Estimate: {
      const int Last = Count - FIndex > Entries ? FIndex + Entries : Count;
      for (; FIndex < Last; ++FIndex)
        FExtra += CellSize(Lists, FIndex) + RowStart.size() + RowEnd.size();
      if (FIndex >= Count) {
        FOut.reserve(FOut.size() + FExtra);
        FIndex = 0;
        FStage = TStage::Cells;
      }
      return;
    }
    case TStage::Cells: {
      if (!Lists.List) {
        End();
        return;
      }
      const int Last = Count - FIndex > Entries ? FIndex + Entries : Count;
      for (; FIndex < Last; ++FIndex) AppendCell(Lists, FIndex);
      if (FIndex >= Count) End();
      return;
    }
    case TStage::Done:
      return;
  }
}

// A little over the cell's bytes, its alternative text and some escaping included: a page that
// outgrows its reservation is copied whole to grow.
size_t TReportPageBuilder::CellSize(const TReportLists& Lists, int I) const {
  const size_t Url = (*Lists.List)[I].size() + (*Lists.List)[I].size() / 8;
  switch (FKind) {
    case TReportKind::Picture: {
      const size_t Alt = Lists.Alt && I < Lists.Alt->Count() ? (*Lists.Alt)[I].size() : 0;
      return PictureCell.size() + 2 * Url + Alt + Alt / 8;
    }
    case TReportKind::Flash:
      return FlashCell.size() + 4 * Url;
    case TReportKind::Other:
      break;
  }
  return OtherCell.size() + 2 * Url;
}

void TReportPageBuilder::AppendCell(const TReportLists& Lists, int I) {
  try {
    FCell.clear();
    if (FCounter == 0) FCell.append(RowStart);
    const std::string& Url = Entry(Lists.List, I);
    switch (FKind) {
      case TReportKind::Picture:
        AppendFormat(FCell, PictureCell, {Url, Entry(Lists.Alt, I), Url});
        break;
      case TReportKind::Flash:
        AppendFormat(FCell, FlashCell, {Url, Url, Url, Url});
        break;
      case TReportKind::Other:
        AppendFormat(FCell, OtherCell, {Url, Url});
        break;
    }
    if (FCounter == 3) FCell.append(RowEnd);
  } catch (const std::exception& E) {
    g_debug("report cell %d left out: %s", I, E.what());
    return;
  } catch (...) {
    g_debug("report cell %d left out", I);
    return;
  }
  FCounter = (FCounter + 1) % 4;
  // A cell holds no CR or LF (the formats have none, the values are escaped): nothing to join.
  FOut.append(FCell);
  if (!FCell.empty()) {
    FLineOpen = true;
    FAfterCr = false;
  }
}

void TReportPageBuilder::End() {
  AppendText(FCounter != 0 ? EndingOpenRow : EndingClosedRow);
  FStage = TStage::Done;
}

// Appends Text, its lines ended by CR LF when joining, as JoinLinesWithCrLf does over the whole.
void TReportPageBuilder::AppendText(std::string_view Text) {
  if (!FJoin) {
    FOut.append(Text);
    return;
  }
  size_t Start = 0;
  if (FAfterCr && !Text.empty()) {
    FAfterCr = false;
    if (Text[0] == '\n') Start = 1;
  }
  while (Start < Text.size()) {
    const size_t Hit = Text.find_first_of("\r\n", Start);
    if (Hit == std::string_view::npos) {
      FOut.append(Text.substr(Start));
      FLineOpen = true;
      return;
    }
    FOut.append(Text.substr(Start, Hit - Start));
    FOut.append("\r\n");
    FLineOpen = false;
    Start = Hit + 1;
    if (Text[Hit] == '\r') {
      if (Start == Text.size())
        FAfterCr = true;
      else if (Text[Start] == '\n')
        ++Start;
    }
  }
}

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

std::string BuildPicturePageText(const TStringList& Template, const TStringList* PictureList,
                                 const TStringList* PictureAltList) {
  return BuildPage(TReportKind::Picture, Template, PictureList, PictureAltList);
}

std::string BuildFlashPageText(const TStringList& Template, const TStringList* FlashList) {
  return BuildPage(TReportKind::Flash, Template, FlashList, nullptr);
}

std::string BuildOtherPageText(const TStringList& Template, const TStringList* OtherList) {
  return BuildPage(TReportKind::Other, Template, OtherList, nullptr);
}

std::string BuildPicturePageText(const TStringList& Template, const TWebPageDOC& Doc) {
  return BuildPicturePageText(Template, Doc.PictureList.get(), Doc.PictureAltList.get());
}

std::string BuildFlashPageText(const TStringList& Template, const TWebPageDOC& Doc) {
  return BuildFlashPageText(Template, Doc.FlashList.get());
}

std::string BuildOtherPageText(const TStringList& Template, const TWebPageDOC& Doc) {
  return BuildOtherPageText(Template, Doc.OtherList.get());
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
