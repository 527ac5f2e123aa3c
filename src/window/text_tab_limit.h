#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace talver {

// The largest file the text tab opens.  The box holds the whole text and
// lays it out, which takes time and memory in proportion to the file (a
// 100 MB file froze the window for seconds, 1 GiB for minutes).  bench/
// bench_text_tab.cpp measures the open of files of short lines from 4 to
// 64 MiB: 8 MiB opens in about 0.6 to 0.9 s, 16 MiB takes 1.8 s.  The files
// tab re-encodes larger files.
inline constexpr std::int64_t kTextTabMaxFileSize = std::int64_t(8) << 20;

// Above this many characters (or bytes of a file opened), "Перевести" or an
// open takes more than about 0.2 s (about 110 ns a character in the same
// benchmark), and the window shows a busy cursor.
inline constexpr std::int64_t kBusyCursorCharacters = std::int64_t(2) << 20;

// The size of the regular file the path leads to, looked at before it is
// read; none when there is no such file (the open that follows reports that
// as it reports every other failure).
std::optional<std::int64_t> RegularFileSize(const std::filesystem::path& path);

// A size as people read it, with the exact count of bytes:
// "1,5 МБ (1 572 864 байт)".
QString SizeText(std::int64_t bytes);

}  // namespace talver
