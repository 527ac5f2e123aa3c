#pragma once

// glibc's iconv as an independent reference for the codecs: strict, no
// transliteration, and the input offset where it stopped when it fails.

#include "encoding/encodings.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace oracle {

struct IconvResult {
    bool ok = false;
    std::string bytes;       // the whole output when ok
    std::size_t stop = 0;    // input offset of the unit iconv refused, when not ok
};

// iconv's spelling of each of the program's encodings, by code page.
inline const char* IconvName(int codePage) {
    switch (codePage) {
    case 1251: return "CP1251";
    case 866: return "CP866";
    case 20866: return "KOI8-R";
    case 28595: return "ISO-8859-5";
    case 65001: return "UTF-8";
    }
    return nullptr;
}

inline const char* IconvName(const talver::Codec& codec) { return IconvName(codec.codePage); }

// One descriptor per pair for the whole run: opening one maps the
// converter's tables anew each time, which made a suite of many small
// conversions spend most of its time in mmap.  Never closed; the process
// ends first.  The map is never destroyed either, so that the descriptors
// stay reachable to the end and LeakSanitizer does not count them lost.
inline iconv_t Descriptor(const char* from, const char* to) {
    static std::mutex mutex;
    static auto& open = *new std::map<std::pair<std::string, std::string>, iconv_t>;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(std::string(from), std::string(to));
    const auto found = open.find(key);
    if (found != open.end())
        return found->second;
    const iconv_t cd = iconv_open(to, from);
    open.emplace(key, cd);
    return cd;
}

inline IconvResult Convert(const char* from, const char* to, std::string_view input) {
    IconvResult result;
    const iconv_t cd = Descriptor(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state a failed call may have left
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    const bool failed = rc == static_cast<std::size_t>(-1) || rc != 0;  // rc > 0: irreversible substitutions
    if (failed) {
        result.stop = input.size() - inLeft;
        return result;
    }
    out.resize(out.size() - outLeft);
    result.ok = true;
    result.bytes = std::move(out);
    return result;
}

}  // namespace oracle
