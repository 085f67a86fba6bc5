// The program's style sheet, shared by its windows.
#pragma once

// Loads the program's style sheet once for the default display; every window of the program
// calls it as it is made, which also detaches windows from their surfaces as they are unrealized.
void LoadProgramStyle();
