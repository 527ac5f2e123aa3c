#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>

namespace talver {

// Every path offered to the file list since the registry was last replaced,
// compared as the file system compares names: exactly, byte for byte, on a
// case-sensitive system, so "Отчёт.txt" and "отчёт.txt" are two files.
class PathKeys {
public:
    // False when an equal key is there already.
    bool Insert(const std::filesystem::path& path);
    // A key that is not there is ignored.
    void Remove(const std::filesystem::path& path);

private:
    static std::string KeyOf(const std::filesystem::path& path);
    std::unordered_set<std::string> keys_;
};

}  // namespace talver
