#pragma once

// Starting the window, which is a program of its own (talver-window) that
// talver becomes, so that the command line starts with Qt Core alone.

#include <string>
#include <vector>

namespace talver::cli {

// Whether the window could open: a platform that needs no display server,
// or an X or Wayland display that answers (display_probe.h); elsewhere Qt
// would end the process with its abort.
bool HasDisplay();

// Becomes the window program with these words after its name; returns only
// when it could not be started, with the exit status, having said why.
int BecomeWindowProgram(const std::vector<std::string>& words);

}  // namespace talver::cli
