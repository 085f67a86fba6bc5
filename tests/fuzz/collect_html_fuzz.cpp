// The HTML collectors on any text: input "BaseUrl NUL Html". The picture collection steps its
// progress thirteen times, keeps its two lists parallel and files no address twice; the Flash
// scan files no page address and none twice.
#include <set>
#include <string>

#include "Collectors.h"
#include "FuzzSupport.h"
#include "TextUtil.h"
#include "WebPageDoc.h"

namespace {

std::string Key(const std::string& Url) {
  std::string K(TrimControl(Url));
  LowerAsciiInPlace(K);
  return K;
}

void CheckNoRepeats(const TStringList& List) {
  std::set<std::string> Keys;
  for (const auto& Url : List) FUZZ_CHECK(Keys.insert(Key(Url)).second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 2);
  const std::string& BaseUrl = Parts[0];
  const std::string& Html = Parts[1];
  CreateResourceLists();

  int Steps = 0;
  CollectPicturesFromHtml(Html, BaseUrl, [&Steps] { ++Steps; });
  FUZZ_CHECK(Steps == 13);
  FUZZ_CHECK(WebPageDoc.PictureList->Count() == WebPageDoc.PictureAltList->Count());
  CheckNoRepeats(*WebPageDoc.PictureList);
  // A second run over the same text files nothing new.
  const int Filed = WebPageDoc.PictureList->Count();
  CollectPicturesFromHtml(Html, BaseUrl, nullptr);
  FUZZ_CHECK(WebPageDoc.PictureList->Count() == Filed);

  CollectFlashFromHtml(Html, BaseUrl);
  CheckNoRepeats(*WebPageDoc.FlashList);
  for (const auto& Url : *WebPageDoc.FlashList) FUZZ_CHECK(!IsWebPageUrl(Url));

  FreeResourceLists();
  return 0;
}
