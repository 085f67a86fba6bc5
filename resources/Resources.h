// The program's embedded resources (layouts, style sheet, glyphs, texts).
#pragma once

// Registers the bundle once; safe to call any number of times.
void EnsureResources();
