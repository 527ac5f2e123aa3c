#pragma once

#include <QByteArray>

#include <filesystem>

// A temporary folder, made and removed with POSIX calls so that names that
// are not UTF-8 work (QTemporaryDir removes through QDir, which skips them).
class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path at(const QByteArray& relative) const;

    // Makes the entries of a layout, '|' between them, each relative to the
    // root, with its parent folders:
    //   name          an empty regular file
    //   name/         a folder
    //   fifo:name     a FIFO
    //   sock:name     a bound Unix socket
    //   link:name=to  a symbolic link to `to`, as written
    void make(const QByteArray& layout) const;

    // The path relative to the root, as bytes; the whole path when it lies
    // outside.
    QByteArray relative(const std::filesystem::path& path) const;

private:
    std::filesystem::path root_;
};
