/*
 * Works out, once XOpenDisplay has failed, a sentence on why. The name is parsed as XCB parses it,
 * and a shortage of descriptors is checked for first. For a local display, each of its two sockets
 * is then tried directly. A remote display gets a general reason, since nothing there is probed,
 * and a local one that answers on either socket is taken to have refused the connection.
 */
#include "platform/x11/display_failure.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/posix/descriptor_shortage.h"

namespace quirandel {
namespace {

// Whether a server listens on the local display `number`: its abstract
// socket or its socket file. The reason when none does.
std::optional<std::string> LocalServerAbsent(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    int error = 0;
    // The abstract name is tried first, then the socket file; the error kept is the last
    // attempt's, so the reason given is the file socket's failure.
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;  // abstract names start with a 0 byte
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // The length counts the name's bytes only, with no terminating zero, since every byte
        // within an abstract name's length is part of the name: for display 1 the path has 17
        // bytes, so the abstract address is the family, a 0 byte and those 17.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::strerror(errno);
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        // errno is kept before close, which may change it.
        error = errno;
        close(fd);
        if (connected) return std::nullopt;
    }
    return std::strerror(error);
}

std::string Reason(const std::string& name) {
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (xcb_parse_display(name.c_str(), &host, &number, &screen) == 0)
        return "that is not the name of a display";
    const bool local = host == nullptr || host[0] == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    // A connection takes two descriptors: its socket and the authority file.
    if (std::optional<std::string> shortage = DescriptorShortage(2)) return *shortage;
    if (!local) return "the X server there did not answer, or refused the connection";
    if (std::optional<std::string> absent = LocalServerAbsent(number))
        return "no X server answers there (" + *absent + ")";
    return "the X server refused the connection (see XAUTHORITY and xhost)";
}

}  // namespace

std::string XDisplayFailure(const char* name) {
    if (name == nullptr) name = std::getenv("DISPLAY");
    if (name == nullptr) return "cannot open an X display: DISPLAY is not set";
    if (name[0] == '\0') return "cannot open an X display: the display's name is empty";
    return std::string("cannot open the X display ") + name + ": " + Reason(name);
}

}  // namespace quirandel
