// The program's embedded resources (layouts, style sheet, glyphs, texts).
#pragma once

#include <string>
#include <string_view>

// Registers the bundle once; safe to call any number of times.
void EnsureResources();

// Where the bundle's resources lie: the prefix that QELZarnik.gresource.xml gives them.
inline constexpr std::string_view ResourceRoot = "/org/example/QELZarnik";

// The path of the bundle's resource Inside, e.g. "ui/main.ui".
inline std::string ResourcePath(std::string_view Inside) {
  std::string Path(ResourceRoot);
  Path += '/';
  Path += Inside;
  return Path;
}
