#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

class QUrl;

namespace talver {

// File names are bytes on Linux, whatever their encoding: a path keeps its
// native bytes from enumeration or drop to open; its text is for display.

// A readable text for native path bytes, each name between the slashes on
// its own: UTF-8 where it is valid UTF-8, otherwise the host ANSI code page
// (Windows-1251), in which every byte reads.
QString DisplayText(std::string_view nativeBytes);
QString DisplayText(const std::filesystem::path& path);

// The native path of a text the user typed or a chooser returned (UTF-8).
std::filesystem::path PathFromText(const QString& text);

// The native path of a local file: URL, byte for byte, from its percent-
// encoded path; an empty path for anything else, for a URL naming a host
// other than "localhost", and for a path holding a NUL byte.
std::filesystem::path PathFromFileUrl(const QUrl& url);

}  // namespace talver
