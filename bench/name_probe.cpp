// Reads file names the way talver rename reads them, for name_accuracy.py:
// each line of standard input is "GROUP<TAB>HEX", the name's bytes in
// hexadecimal; lines of one group are one folder's names, judged together.
// Prints "KIND<TAB>SOURCE<TAB>HEX" a name, HEX the text it reads as, in UTF-8.

#include "files/names/name_reading.h"

#include <QByteArray>

#include <iostream>
#include <string>
#include <vector>

namespace {

void Flush(std::vector<std::string>& names) {
    if (names.empty())
        return;
    static const char* kinds[] = {"ascii", "utf8", "double", "legacy", "notinsource"};
    for (const talver::NameReading& reading : talver::ReadNames(names, -1))
        std::cout << kinds[int(reading.kind)] << '\t' << reading.source << '\t'
                  << reading.text.toUtf8().toHex().toStdString() << '\n';
    names.clear();
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> names;
    std::string line, group;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        if (line.substr(0, tab) != group) {
            Flush(names);
            group = line.substr(0, tab);
        }
        names.push_back(QByteArray::fromHex(QByteArray::fromStdString(line.substr(tab + 1))).toStdString());
    }
    Flush(names);
    return 0;
}
