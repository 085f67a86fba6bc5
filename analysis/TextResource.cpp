/*
 * Finds a resource by listing its folder and comparing names, since a direct lookup by path could
 * not match a name in another case, then splits its bytes into lines.
 */
#include "TextResource.h"

#include <gio/gio.h>

#include "FailureLog.h"
#include "Owned.h"
#include "Resources.h"
#include "TextUtil.h"
extern "C" {
#include "qel_resources.h"
}

// Built during static initialisation, so initialisers in other source files cannot count on it
// being filled.
const std::string TextResourceFolder = ResourcePath("txt");

TStringList LoadTextResourceFrom(GResource* Bundle, const std::string& Folder,
                                 const std::string& Name) {
  TStringList Lines;
  try {
    if (!Bundle || Name.empty()) return Lines;
    std::string Dir = Folder;
    // The slash is needed because the entry's name is appended to Dir for the lookup below.
    if (Dir.empty() || Dir.back() != '/') Dir += '/';

    const TGStrv Children(
        g_resource_enumerate_children(Bundle, Dir.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!Children) return Lines;
    // An exact match first, then one that differs in the case of A to Z. Subfolders (named with
    // a trailing "/") are passed over.
    if (Name.find('/') != std::string::npos) return Lines;
    // Points into the strings of Children, which must therefore live until the lookup is done.
    const char* Found = nullptr;
    // With both A.txt and a.txt in the folder, this pass lets each be reached by its exact name.
    for (char** P = Children.Get(); *P && !Found; ++P)
      if (Name == *P) Found = *P;
    for (char** P = Children.Get(); *P && !Found; ++P)
      if (SameTextNoCase(Name, *P)) Found = *P;
    if (!Found) return Lines;

    const TGBytes Bytes(g_resource_lookup_data(Bundle, (Dir + Found).c_str(),
                                               G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!Bytes) return Lines;
    gsize Size = 0;
    const char* Data = static_cast<const char*>(g_bytes_get_data(Bytes.Get(), &Size));
    TStringList Read;
    // The size is passed along, so a zero byte in the data does not end the text.
    if (Data) Read.SetText(std::string(Data, Size));
    Lines = std::move(Read);
  } catch (...) {
    LogCaught("reading the text resource", Name);
    Lines.Clear();
  }
  return Lines;
}

TStringList LoadTextResource(const std::string& Name) {
  return LoadTextResourceFrom(qel_resources_get_resource(), TextResourceFolder, Name);
}
