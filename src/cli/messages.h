#pragma once

// The command line speaks Russian, the program's own language; where the
// messages' locale is English or C (LC_ALL, else LC_MESSAGES, else LANG;
// LANGUAGE first, as gettext reads it), English.  Each text is written in
// the sources in Russian and looked up in the English table by it
// (english_texts.inc); a text the table lacks stays Russian, and a test
// (tools/check_english.py) finds any.  The engine's texts that the window
// shows too (the lines about files, failure reasons) stay Russian.

#include <QString>

namespace talver::cli {

bool SpeaksEnglish();

// The text in the language of the messages.
QString Tr(const char* russian);

}  // namespace talver::cli
