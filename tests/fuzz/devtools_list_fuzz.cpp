// The DevTools /json/list reader on any answer.
#include <nlohmann/json.hpp>

#include <string>

#include "FuzzSupport.h"
#include "OpenWindowSources.h"
#include "Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Json(reinterpret_cast<const char*>(Data), Size);
  const auto Locations = DevToolsListLocations(Json);
  size_t Objects = 0;
  for (char C : Json) Objects += C == '{';
  // A brace inside a string only raises this bound, so it holds for malformed text too.
  FUZZ_CHECK(Locations.size() <= Objects);
  for (const std::string& Url : Locations) FUZZ_CHECK(qelfuzz::IsValidUtf8(Url));

  const auto Doc = nlohmann::json::parse(Json, nullptr, false);
  // dump() changes blanks and escapes but not the data, so the locations must not depend on how
  // the JSON is spelled.
  if (!Doc.is_discarded()) FUZZ_CHECK(DevToolsListLocations(Doc.dump()) == Locations);
  return 0;
}
