// The program's entry: the application, its windows and the message loop.
#pragma once

// Runs the program to its end; answers the exit status.
int ProgramMain(int argc, char** argv);
