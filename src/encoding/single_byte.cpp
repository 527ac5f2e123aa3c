/*
 * Converts text between UTF-16 and a single-byte encoding described by a table of its upper 128
 * characters. Decoding indexes that table directly, while encoding looks each UTF-16 unit up in a
 * 65536-entry reverse table, built on first use and then shared by later calls.
 */
#include "single_byte.h"

#include <QChar>

#include <memory>
#include <mutex>

namespace talver::single_byte {

namespace {

constexpr unsigned char kReplacementByte = '?';

// make_unique zero-fills the table, so 0 marks a character still without a byte.
std::unique_ptr<ReverseTable> BuildReverse(const SingleByteTable& high) {
    auto reverse = std::make_unique<ReverseTable>();
    for (unsigned c = 0; c < 0x80; ++c)
        reverse->byteOf[c] = static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 0x80; ++i) {
        unsigned char& slot = reverse->byteOf[high[i]];
        if (slot == 0)  // the first byte wins, as the WHATWG encoder's index search does
            slot = static_cast<unsigned char>(0x80 + i);
    }
    return reverse;
}

}  // namespace

// Tables are recognised by address, not content, so `high` must outlive every later call. Slots
// fill from the front, hence a null key means `high` has not been seen. Entries are never
// replaced, so the reference stays valid after the lock is released.
const ReverseTable& ReverseOf(const SingleByteTable& high) {
    static std::mutex mutex;
    static const SingleByteTable* keys[4] = {};
    static std::unique_ptr<ReverseTable> tables[4];
    std::lock_guard lock(mutex);
    for (int i = 0; i < 4; ++i) {
        if (keys[i] == &high)
            return *tables[i];
        if (!keys[i]) {
            keys[i] = &high;
            tables[i] = BuildReverse(high);
            return *tables[i];
        }
    }
    // Only the four tables of this program exist.
    std::abort();
}

void Decode(const SingleByteTable& high, std::string_view bytes, QString& out) {
    out.resize(static_cast<qsizetype>(bytes.size()));
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0, n = bytes.size(); i < n; ++i) {
        const unsigned char b = src[i];
        dst[i] = b < 0x80 ? char16_t(b) : high[b - 0x80];
    }
}

// An unpaired surrogate counts as one, matching the single '?' Encode writes for it.
std::size_t EncodedLength(QStringView text) {
    std::size_t length = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i, ++length)
        if (QChar::isHighSurrogate(text[i].unicode()) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
    return length;
}

ConversionResult Encode(const SingleByteTable& high, QStringView text, QByteArray& out, ErrorPolicy policy) {
    const ReverseTable& reverse = ReverseOf(high);
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    out.resize(n);  // one byte per unit at most; pairs shrink it below
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i];
        const unsigned char b = reverse.byteOf[u];
        // Zero is a real result only for U+0000; for other units it means unmappable.
        if (b != 0 || u == 0) {
            dst[w++] = b;
            continue;
        }
        char32_t character = u;
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(src[i + 1]);
        if (pair)
            character = QChar::surrogateToUcs4(u, src[i + 1]);
        // Strict leaves no partial output; the offset counts UTF-16 units, not characters.
        if (policy == ErrorPolicy::Strict) {
            out.clear();
            return {ConversionStatus::Unmappable, static_cast<std::size_t>(i), character};
        }
        dst[w++] = kReplacementByte;
        // Skips the low surrogate, so 'A', a pair, 'B' (4 units) gives "A?B", w = 3.
        if (pair)
            ++i;
    }
    out.truncate(w);
    return {};
}

}  // namespace talver::single_byte
