// Declaration handling against plain recoding on the same bytes in one
// process, for declarations.bench.sh: 2,000 web pages in Windows-1251 with a
// meta charset in the head re-encoded to UTF-8 in memory, once with the
// declarations rewritten and once without, alternated round by round; prints
// each side's median and the median of the rounds' ratios.
//
//   declarations_probe [ROUNDS]

#include "encoding/codec.h"
#include "encoding/encodings.h"
#include "files/text/recoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace talver;

namespace {

// Builds the body once and shares it between the pages; only the number in the title differs. The
// body line is 65 characters, so the loop stops at 124 lines, 8,060 characters, which take one
// byte each in Windows-1251.
std::vector<std::string> Pages() {
    QString line = QStringLiteral("<p>Съешь же ещё этих мягких французских булок, да выпей чаю.</p>\n");
    QString body;
    while (body.size() < 8000)
        body += line;
    std::vector<std::string> pages;
    for (int i = 0; i < 2000; ++i) {
        const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"windows-1251\"><title>"
                                            "Страница %1</title></head>\n<body>\n")
                                 .arg(i) +
                             body + QStringLiteral("</body></html>\n");
        QByteArray bytes;
        Encode(kEncodings[0], page, bytes, ErrorPolicy::Strict);
        pages.emplace_back(bytes.constData(), std::size_t(bytes.size()));
    }
    return pages;
}

// Times one pass over all the pages and returns seconds. Building each Recoding, and the page's
// name when declarations are on, falls inside the timed span. The output size is added to
// `written`, which is never reset here, so it runs on across calls.
double Run(const std::vector<std::string>& pages, bool declarations, std::size_t& written) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Recoding recoding(kEncodings[0], kEncodings[4], QStringLiteral("Windows-1251"), QStringLiteral("UTF-8"),
                          QStringLiteral("В файле"));
        if (declarations)
            recoding.UpdateDeclarations("page" + std::to_string(i) + ".html");
        recoding.Start();
        // Counts the output instead of storing it, so neither side pays for a disk or a growing
        // buffer.
        const Conversion::Put put = [&](std::string_view out) { written += out.size(); };
        recoding.Feed(pages[i], put);
        recoding.Finish(put);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's rounds in order. It needs at least one value; of an
// even count it gives the upper middle one, v[2] of four.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const std::vector<std::string> pages = Pages();
    std::vector<double> with, without, ratio;
    std::size_t written = 0;
    Run(pages, true, written);  // warm-up
    for (int r = 0; r < rounds; ++r) {
        // The declarations side runs first in each round, its partner straight after, so both meet
        // much the same load and their ratio is less swayed by drift between rounds.
        const double a = Run(pages, true, written), b = Run(pages, false, written);
        with.push_back(a);
        without.push_back(b);
        ratio.push_back(a / b);
    }
    std::printf("2000 pages of 8 KiB, Windows-1251 to UTF-8 in memory, %d rounds alternated\n", rounds);
    std::printf("  declarations rewritten: median %.4f s; kept: median %.4f s\n", Median(with), Median(without));
    const double r = Median(ratio);
    std::printf("  ratio %.3fx (round by round %.3f to %.3f; target: within 1.05x: %s)\n", r,
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                r <= 1.05 ? "met" : "NOT MET");
    // The exit status is 1 only when no pass put out a byte; a missed target is printed but still
    // exits with 0.
    return written == 0;
}
