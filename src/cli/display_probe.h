#pragma once

// Whether the window could reach a display, found out before it is
// started: Qt, given a display it cannot connect to, ends the process with
// an abort and a message in English.  The look is a connection to the
// display server's socket, as Qt's own first step would make.

#include <string>

namespace talver::cli {

struct DisplayProbe {
    bool usable = false;
    // What was tried and did not answer, as the user set it ("DISPLAY=:187");
    // empty when nothing was set at all.
    std::string tried;
    // The platform Qt should take where it would otherwise try another
    // first ("xcb" where only X answers); empty: Qt's own choice.
    std::string platform;
};

DisplayProbe ProbeDisplay();

}  // namespace talver::cli
