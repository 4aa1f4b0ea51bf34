/*
 * Sends one run-command message over sway's Unix socket to put the cursor at a point.
 * CentrePointerThroughSway takes the socket path from SWAYSOCK, connects with ConnectTo, and sends
 * the bytes SwayCommandMessage builds through SendAll. It then waits in AwaitAnswer for a reply
 * header and closes the socket either way.
 */
#include "platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quirandel {
namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
// The six magic bytes, then two 32-bit fields (payload length and message type): 14 bytes.
constexpr std::size_t kHeaderLength = kMagicLength + 8;
constexpr std::uint32_t kRunCommand = 0;
// Sway answers at once; a hung one must not hold the end of the show.
constexpr int kAnswerTimeoutMs = 1000;

int ConnectTo(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must fit in sun_path, so a path that long is refused, never
    // cut short.
    if (std::strlen(path) >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE; partial sends loop
        // until every byte is out.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// The answer's header at least: sway has run the command by then.
bool AwaitAnswer(int fd) {
    char header[kHeaderLength];
    std::size_t got = 0;
    while (got < sizeof header) {
        pollfd answer{fd, POLLIN, 0};
        // Each wait for more bytes is bounded separately, so a header that trickles in can take
        // longer than one timeout.
        if (poll(&answer, 1, kAnswerTimeoutMs) <= 0) return false;
        const ssize_t n = recv(fd, header + got, sizeof header - got, 0);
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    // Only the magic is checked; the payload after the header is never read.
    return std::memcmp(header, kMagic, kMagicLength) == 0;
}

}  // namespace

std::string SwayCommandMessage(const std::string& command) {
    // The command "seat - cursor set 10 20" is 23 bytes, so its message is 14 + 23 = 37 bytes.
    const auto length = std::uint32_t(command.size());
    std::string message(kMagic, kMagicLength);
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&kRunCommand), sizeof kRunCommand);
    message += command;
    return message;
}

bool CentrePointerThroughSway(int x, int y) {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || path[0] == '\0') return false;
    const int fd = ConnectTo(path);
    if (fd < 0) return false;
    const std::string command = "seat - cursor set " + std::to_string(x) + " " + std::to_string(y);
    const bool done = SendAll(fd, SwayCommandMessage(command)) && AwaitAnswer(fd);
    close(fd);
    return done;
}

}  // namespace quirandel
