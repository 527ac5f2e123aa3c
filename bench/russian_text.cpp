// The Russian text the whole-process benchmarks convert, made as it is
// written, so that any size takes the same memory:
//
//   russian_text MIB [PATH]    MIB MiB of Windows-1251 text to PATH, else to standard output
//
// Lines of Russian words, spaces, punctuation and CRLF line ends, from a
// fixed seed; every character of it exists in each of the five encodings,
// so a strict conversion between any two runs to the end.

#include "encoding/codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace talver;

namespace {

bool WriteRussianText(int fd, std::uint64_t size) {
    static const char* const kWords[] = {
        "и", "в", "не", "на", "что", "он", "с", "как", "это", "по", "но", "из", "к", "у", "за", "от", "все",
        "так", "его", "было", "только", "время", "человек", "жизнь", "работа", "Москва", "Россия", "государство",
        "решение", "вопрос", "сегодня", "который", "говорил", "сказала", "программа", "перекодировка", "текст",
        "файл", "строка", "ещё", "Ёлка", "объявление", "счастье", "подъезд", "щука", "Юрий", "Эхо", "Шёпот",
        "Windows", "2024", "N5", "-", "(см.", "выше)"};
    std::vector<std::string> words;
    for (const char* word : kWords) {
        QByteArray bytes;
        Encode(*CodecForCharset(u"Windows-1251"), QString::fromUtf8(word), bytes, ErrorPolicy::Strict);
        words.emplace_back(bytes.constData(), std::size_t(bytes.size()));
    }
    static const char kAfter[] = ",.!?:; ";
    std::mt19937 random(866);
    std::string piece;
    std::uint64_t total = 0;
    std::size_t line = 0;
    while (total < size) {
        piece.clear();
        while (piece.size() < (1 << 20)) {
            piece += words[random() % words.size()];
            const unsigned roll = random() % 100;
            if (roll < 12)
                piece += kAfter[roll % 6];
            if (piece.size() - line > 70) {
                piece += "\r\n";
                line = piece.size();
            } else {
                piece += ' ';
            }
        }
        line = 0;
        std::string_view rest(piece.data(), std::size_t(std::min<std::uint64_t>(piece.size(), size - total)));
        total += rest.size();
        while (!rest.empty()) {
            const ssize_t put = ::write(fd, rest.data(), rest.size());
            if (put <= 0)
                return false;
            rest.remove_prefix(std::size_t(put));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: russian_text MIB [PATH]\n");
        return 2;
    }
    const int fd = argc == 3 ? ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : STDOUT_FILENO;
    if (fd < 0 || !WriteRussianText(fd, std::strtoull(argv[1], nullptr, 10) << 20) || (argc == 3 && ::close(fd) != 0)) {
        std::perror(argc == 3 ? argv[2] : "standard output");
        return 1;
    }
    return 0;
}
