/*
 * Tells from the environment whether a window could be shown, by connecting to the X or Wayland
 * server's socket and closing it again at once. ProbeDisplay reads the variables, lets
 * QT_QPA_PLATFORM decide which servers matter, and hands the display strings to the parsers, which
 * turn them into Unix or TCP addresses. An unset variable reads as an empty string, and an empty
 * display counts as one that does not answer. Nothing is kept between calls.
 */
#include "cli/display_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace talver::cli {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool ConnectsUnix(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // Keeps a byte free for a path's closing null: with Linux's 108-byte sun_path a path of 107
    // characters fits and one of 108 is refused.
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // An abstract name starts with a null byte and takes every counted byte as part of itself, so
    // no closing null may be counted for it. For "/tmp/.X11-unix/X0" both forms add 18 bytes to
    // the offset: 1 + 17 and 17 + 1.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

bool ConnectsTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool connected = false;
    // A host may have several addresses; they are tried in order until one accepts.
    for (addrinfo* at = found; at && !connected; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0)
            continue;
        connected = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

// An X display: "[host]:number[.screen]", "unix:number", or a socket path.
bool XAnswers(const std::string& display) {
    if (display.empty())
        return false;
    // The last colon, so that a host with colons of its own stays whole: "::1:0" gives "::1" and
    // "0".
    const std::size_t colon = display.rfind(':');
    // A colon may belong to the socket's own name, so the whole string is tried before the part
    // ahead of the last colon.
    if (display.front() == '/')
        return ConnectsUnix(display, false) ||
               (colon != std::string::npos && ConnectsUnix(display.substr(0, colon), false));
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    const std::string rest = display.substr(colon + 1);
    const std::string number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + number;
        return ConnectsUnix(socket, true) || ConnectsUnix(socket, false);
    }
    // "host:10.0" has number "10" and so port 6010; the screen plays no part.
    return ConnectsTcp(host, 6000 + std::atoi(number.c_str()));
}

// A Wayland display: a socket name in XDG_RUNTIME_DIR, or a path.
bool WaylandAnswers(const std::string& display) {
    if (display.empty())
        return false;
    if (display.front() == '/')
        return ConnectsUnix(display, false);
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    return !runtime.empty() && ConnectsUnix(runtime + "/" + display, false);
}

}  // namespace

DisplayProbe ProbeDisplay() {
    DisplayProbe probe;
    const std::string x = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
    const std::string platforms = Variable("QT_QPA_PLATFORM");
    // Qt takes a list of platforms ("wayland;xcb"), each with its arguments
    // after a colon; one that needs no display server (offscreen, vnc,
    // eglfs ...) is taken as it is.
    bool wantsX = platforms.empty(), wantsWayland = platforms.empty();
    for (std::size_t from = 0; from < platforms.size();) {
        std::size_t end = platforms.find(';', from);
        if (end == std::string::npos)
            end = platforms.size();
        // npos is the largest value, so min picks the list's end when no colon follows, and also
        // when the colon belongs to a later entry.
        const std::string name = platforms.substr(from, std::min(end, platforms.find(':', from)) - from);
        if (name == "xcb")
            wantsX = true;
        else if (std::string_view(name).starts_with("wayland"))
            wantsWayland = true;
        else if (!name.empty()) {
            // Such a platform settles the answer without any connection, even when xcb or wayland
            // stands before it in the list.
            probe.usable = true;
            return probe;
        }
        from = end + 1;
    }
    const bool xAnswers = wantsX && XAnswers(x);
    const bool waylandAnswers = wantsWayland && WaylandAnswers(wayland);
    probe.usable = xAnswers || waylandAnswers;
    // The platform is forced only where the user named none and a set WAYLAND_DISPLAY did not
    // answer.
    if (xAnswers && !waylandAnswers && platforms.empty() && !wayland.empty())
        probe.platform = "xcb";
    if (!probe.usable) {
        if (wantsWayland && !wayland.empty())
            probe.tried = "WAYLAND_DISPLAY=" + wayland;
        if (wantsX && !x.empty())
            probe.tried += (probe.tried.empty() ? "" : ", ") + ("DISPLAY=" + x);
        if (probe.tried.empty() && !platforms.empty())
            probe.tried = "QT_QPA_PLATFORM=" + platforms;
    }
    return probe;
}

}  // namespace talver::cli
