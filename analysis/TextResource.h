// Text resources of the program's own GResource bundle, read into string lists.
#pragma once

#include <string>

#include "TStringList.h"

typedef struct _GResource GResource;

// The folder of the program's text resources in its bundle.
extern const std::string TextResourceFolder;

// The lines (split at CR, LF or CR LF) of the program's text resource Name; names match without
// regard to case (A to Z). Never fails: a missing or unreadable resource gives an empty list.
TStringList LoadTextResource(const std::string& Name);

// The same from any bundle and folder; only the folder's own files are looked at.
TStringList LoadTextResourceFrom(GResource* Bundle, const std::string& Folder,
                                 const std::string& Name);
