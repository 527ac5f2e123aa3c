#pragma once

// glibc's iconv as an independent reference for the codecs: strict, no
// transliteration, and the input offset where it stopped when it fails.

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace oracle {

struct IconvResult {
    bool ok = false;
    std::string bytes;       // the whole output when ok
    std::size_t stop = 0;    // input offset of the unit iconv refused, when not ok
};

// The iconv names of the five encodings, by code page number.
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

inline IconvResult Convert(const char* from, const char* to, std::string_view input) {
    IconvResult result;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    const bool failed = rc == static_cast<std::size_t>(-1) || rc != 0;  // rc > 0: irreversible substitutions
    iconv_close(cd);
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
