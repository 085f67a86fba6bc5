// The program's style sheet, shared by its windows.
#pragma once

// Loads the program's style sheet once for the default display.
void LoadProgramStyle();
