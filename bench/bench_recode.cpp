// RecodeFile end to end on a generated 256 MiB Russian text file against a
// plain copy of the same file (read whole, write, fsync: the same work and
// the same durability), and the peak memory of one RecodeFile in a child
// process against the file size.  Takes about a minute and 1.5 GB of room
// under /tmp, in a folder that is removed at the end.

#include "files/charset_files.h"
#include "encoding/codec.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace talver;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = std::size_t(256) << 20;

// The Windows-1251 bytes of a few hundred thousand lines of Russian words,
// spaces, punctuation and CRLF line ends, written piece by piece.
void WriteRussianFile(const fs::path& path) {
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string piece;
    std::size_t total = 0, line = 0;
    while (total < kFileBytes) {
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
        const std::size_t take = std::min(piece.size(), kFileBytes - total);
        if (::write(fd, piece.data(), take) != ssize_t(take))
            std::abort();
        total += take;
    }
    ::close(fd);
}

std::string ReadWhole(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            std::abort();
        done += std::size_t(got);
    }
    ::close(fd);
    return bytes;
}

void CopyFile(const fs::path& from, const fs::path& to) {
    const std::string bytes = ReadWhole(from);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            std::abort();
        done += std::size_t(put);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        std::abort();
}

struct Pair {
    const char* name;
    const char* from;
    const char* to;
    const char* input;   // the file in the source charset
    const char* sized;   // a file of the size of the output
};
const Pair kPairs[] = {
    {"cp1251->KOI8-R", "Windows-1251", "KOI8-R", "text-1251.txt", "text-1251.txt"},
    {"cp1251->UTF-8", "Windows-1251", "UTF-8", "text-1251.txt", "text-utf8.txt"},
    {"UTF-8->cp1251", "UTF-8", "Windows-1251", "text-utf8.txt", "text-1251.txt"},
    {"CP866->UTF-8", "CP866", "UTF-8", "text-866.txt", "text-utf8.txt"},
};

fs::path work;
std::map<std::string, double> seconds;  // mean per run, by benchmark

template <typename Run>
void Timed(benchmark::State& state, const std::string& key, const fs::path& input, Run run) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(input)));
    seconds[key] = total / double(state.iterations());
}

// The child's own high-water mark of resident memory (VmHWM), in bytes.
// rusage of a spawned child would not do: its maximum counts the parent's
// memory from before the exec.
long OwnPeak() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return kib * 1024L;
}

// Runs this program again with the arguments and reads the peak it prints;
// the arguments are plain ASCII paths under /tmp.
long PeakOfChild(const std::string& arguments) {
    const std::string command = fs::read_symlink("/proc/self/exe").native() + " " + arguments;
    FILE* child = ::popen(command.c_str(), "r");
    long peak = -1;
    if (child) {
        if (std::fscanf(child, "%ld", &peak) != 1)
            peak = -1;
        if (::pclose(child) != 0)
            peak = -1;
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--recode-once") == 0) {
        try {
            RecodeFile(argv[4], QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), argv[5]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        std::printf("%ld\n", OwnPeak());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) {
        std::printf("%ld\n", QString::fromUtf8("ok").size() == 2 ? OwnPeak() : -1L);
        return 0;
    }

    benchmark::Initialize(&argc, argv);
    char folder[] = "/tmp/talver-recode-bench.XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    work = folder;
    WriteRussianFile(work / "text-1251.txt");
    RecodeFile(work / "text-1251.txt", "Windows-1251", "UTF-8", work / "text-utf8.txt");
    RecodeFile(work / "text-1251.txt", "Windows-1251", "CP866", work / "text-866.txt");

    for (const Pair& pair : kPairs) {
        const fs::path input = work / pair.input;
        benchmark::RegisterBenchmark((std::string("BM_RecodeFile/") + pair.name).c_str(),
                                     [pair, input](benchmark::State& state) {
                                         Timed(state, std::string("recode ") + pair.name, input, [&] {
                                             RecodeFile(input, pair.from, pair.to, work / "out.txt");
                                         });
                                     })
            ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    }
    for (const char* name : {"text-1251.txt", "text-utf8.txt", "text-866.txt"}) {
        const fs::path input = work / name;
        benchmark::RegisterBenchmark((std::string("BM_PlainCopy/") + name).c_str(),
                                     [input, name](benchmark::State& state) {
                                         Timed(state, std::string("copy ") + name, input,
                                               [&] { CopyFile(input, work / "out.txt"); });
                                     })
            ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A UTF-8 output is nearly twice its single-byte input, and writing and
    // syncing it is most of the time; the second ratio sets that apart.
    std::printf("\nRecodeFile against a plain copy of its input (target: at most 2), and against a copy of a "
                "file the size of its output:\n");
    for (const Pair& pair : kPairs) {
        const auto recode = seconds.find(std::string("recode ") + pair.name);
        const auto copy = seconds.find(std::string("copy ") + pair.input);
        const auto sized = seconds.find(std::string("copy ") + pair.sized);
        if (recode != seconds.end() && copy != seconds.end() && sized != seconds.end())
            std::printf("  %-16s %7.1f ms, copy %7.1f ms, ratio %.2f; output-sized copy %7.1f ms, ratio %.2f\n",
                        pair.name, recode->second * 1e3, copy->second * 1e3, recode->second / copy->second,
                        sized->second * 1e3, recode->second / sized->second);
    }

    const long idle = PeakOfChild("--idle");
    std::printf("\nPeak memory of one RecodeFile in a child process (target: at most 3x the file size plus a "
                "constant; the program alone peaks at %.1f MiB):\n", double(idle) / (1 << 20));
    for (const Pair& pair : kPairs) {
        const fs::path input = work / pair.input;
        const long peak = PeakOfChild(std::string("--recode-once ") + pair.from + " " + pair.to + " " +
                                      input.native() + " " + (work / "out.txt").native());
        const double size = double(fs::file_size(input));
        std::printf("  %-16s file %6.1f MiB, peak %6.1f MiB, (peak - program) / file = %.2f\n", pair.name,
                    size / (1 << 20), double(peak) / (1 << 20), double(peak - idle) / size);
    }
    fs::remove_all(work);
    return 0;
}
