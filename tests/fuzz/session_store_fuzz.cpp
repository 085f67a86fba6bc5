// The session store reader on any text.
#include <nlohmann/json.hpp>

#include <string>

#include "FuzzSupport.h"
#include "OpenWindowSources.h"
#include "Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Json(reinterpret_cast<const char*>(Data), Size);
  const auto Locations = SessionStoreLocations(Json);
  size_t Objects = 0;
  for (char C : Json) Objects += C == '{';
  // Each location is one entry object of one tab object.
  FUZZ_CHECK(Locations.size() * 2 <= Objects);
  for (const std::string& Url : Locations) FUZZ_CHECK(qelfuzz::IsValidUtf8(Url));

  // The same document written out again lists the same locations.
  const auto Doc = nlohmann::json::parse(Json, nullptr, false);
  if (!Doc.is_discarded()) FUZZ_CHECK(SessionStoreLocations(Doc.dump()) == Locations);
  return 0;
}
