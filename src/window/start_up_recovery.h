#pragma once

namespace talver {

class Form1;

// Settles what an interrupted run left in the state folder's recovery
// copies (files/recovery.h), once the window is up: the status line says how
// many files got their old bytes back, and a box lists any file that could
// not be restored, with where its copy lies.
void RecoverAtStartUp(Form1& form);

}  // namespace talver
