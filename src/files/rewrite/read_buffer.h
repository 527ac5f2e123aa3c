#pragma once

#include <cstdlib>
#include <memory>
#include <new>

namespace talver {

// A buffer for read(2) and pread(2) that begins on a page boundary.  The
// kernel copies page-cache pages out with one string move, and on some
// processors (AMD EPYC among them) that move runs at a fifth of its speed
// when the destination is not aligned as its source is: a 1 MiB block from
// malloc, 16 bytes past a boundary, made reading the input the slowest part
// of a re-encode.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size)
        : size_(size), data_(static_cast<char*>(std::aligned_alloc(kAlignment, RoundedUp(size)))) {
        if (!data_)
            throw std::bad_alloc();
    }

    char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kAlignment = 4096;  // the page of x86-64
    // aligned_alloc takes whole multiples of the alignment.
    static std::size_t RoundedUp(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::size_t size_;
    std::unique_ptr<char, Free> data_;
};

}  // namespace talver
