// RecodeFile in a process of its own, for the tests to run as another user:
//   recode_child SOURCE TARGET PATH
// writes "ok", or the failure's number and description, on one line.

#include "files/text/charset_files.h"
#include "encoding/error.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    try {
        talver::RecodeFile(argv[3], QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]));
        std::printf("ok\n");
    } catch (const talver::Error& error) {
        std::printf("%d %s\n", error.number(), error.description().toUtf8().constData());
    }
    return 0;
}
