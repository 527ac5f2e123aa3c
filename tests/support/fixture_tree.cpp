/*
 * Builds a throwaway tree of files, folders, links and special entries for a test and removes it
 * afterwards. The constructor makes a unique root, make() turns a layout string into entries below
 * it, at() and relative() convert between relative and full paths, and the destructor removes the
 * root. Names stay plain bytes throughout.
 */
#include "support/fixture_tree.h"

#include <QList>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

FixtureTree::FixtureTree() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/talver-search-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

FixtureTree::~FixtureTree() {
    // Folders a test made unreadable must be opened again to be removed.
    std::error_code error;
    // Each folder gets its mode back before the iterator steps into it, so folders nested in a
    // locked one are reached too. Links are passed over, because chmod would change their target.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root_, error);
}

fs::path FixtureTree::at(const QByteArray& relative) const {
    return root_ / fs::path(std::string(relative.constData(), static_cast<std::size_t>(relative.size())));
}

void FixtureTree::make(const QByteArray& layout) const {
    for (const QByteArray& item : layout.split('|')) {
        if (item.isEmpty())
            continue;
        QByteArray name = item;
        QByteArray kind;
        // A kind has one to four letters, as in "fifo:"; a colon further on belongs to the name.
        if (const qsizetype colon = item.indexOf(':'); colon > 0 && colon < 5) {
            kind = item.left(colon);
            name = item.mid(colon + 1);
        }
        QByteArray target;
        if (kind == "link") {
            const qsizetype equals = name.indexOf('=');
            target = name.mid(equals + 1);
            name = name.left(equals);
        }
        const fs::path path = at(name);
        fs::create_directories(path.parent_path());
        if (name.endsWith('/')) {
            fs::create_directories(path);
        } else if (kind == "fifo") {
            if (::mkfifo(path.c_str(), 0600) != 0)
                throw std::runtime_error("mkfifo failed");
        } else if (kind == "sock") {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address starts zeroed and its last byte is never written, so the path stays
            // terminated.
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            // Binding creates the entry, which remains after the socket is closed.
            const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(socket);
            if (!bound)
                throw std::runtime_error("bind failed");
        } else if (kind == "link") {
            // The target is not joined to the root, so a relative one is resolved from the link's
            // own folder.
            fs::create_symlink(fs::path(target.toStdString()), path);
        } else {
            std::ofstream(path) << "text\n";
        }
    }
}

QByteArray FixtureTree::relative(const fs::path& path) const {
    const std::string& bytes = path.native();
    // The closing separator keeps a sibling such as "/tmp/xy" from passing as part of "/tmp/x".
    const std::string prefix = root_.native() + '/';
    if (bytes.compare(0, prefix.size(), prefix) == 0)
        return QByteArray::fromStdString(bytes.substr(prefix.size()));
    return QByteArray::fromStdString(bytes);
}
