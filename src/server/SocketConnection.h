#pragma once
// The socket of one exchange, shared by the HTTP/1.0 exchanges and the web
// client: connection set-up in the documented order (socket, resolution,
// time-outs, non-blocking connect with a bounded wait, back to blocking), and
// receive calls that return 0 for the end, a failure or a time-out alike.
// Internal to the server link.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orvik::detail {

// Each step of the set-up that can fail, so that every caller can give it its own code.
enum class ConnectResult { Ok, Socket, Resolve, SendOption, ReceiveOption, NonBlocking, Connect, Blocking };

class SocketConnection {
public:
    SocketConnection() = default;
    explicit SocketConnection(int adoptedFd) : m_fd(adoptedFd) {}
    ~SocketConnection() { Close(); }
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    ConnectResult Open(std::string_view host, int port, int connectMs, int sendMs, int receiveMs) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return ConnectResult::Socket;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::string name(host);
        if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
            return ConnectResult::Resolve;
        sockaddr_in address{};
        std::memcpy(&address, found->ai_addr, sizeof address);
        ::freeaddrinfo(found);
        address.sin_port = htons(static_cast<std::uint16_t>(port));

        timeval sendTv{sendMs / 1000, (sendMs % 1000) * 1000};
        if (::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &sendTv, sizeof sendTv) != 0)
            return ConnectResult::SendOption;
        timeval receiveTv{receiveMs / 1000, (receiveMs % 1000) * 1000};
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &receiveTv, sizeof receiveTv) != 0)
            return ConnectResult::ReceiveOption;
        int flags = ::fcntl(m_fd, F_GETFL, 0);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0)
            return ConnectResult::NonBlocking;
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd pfd{m_fd, POLLOUT, 0};
        int ready;
        do
            ready = ::poll(&pfd, 1, connectMs);
        while (ready < 0 && errno == EINTR);
        // A refused or unreachable peer reports its error at once; there is
        // no sense in waiting the whole connection time for it.
        int error = 0;
        socklen_t length = sizeof error;
        if (ready <= 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return ConnectResult::Connect;
        if (::fcntl(m_fd, F_SETFL, flags) != 0)
            return ConnectResult::Blocking;
        return ConnectResult::Ok;
    }

    void Send(std::string_view data) {
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Up to `length` bytes; 0 at the end of the connection, a failure or a time-out.
    int Receive(char* into, int length) {
        for (;;) {
            ssize_t n = ::recv(m_fd, into, static_cast<std::size_t>(length), 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 ? static_cast<int>(n) : 0;
        }
    }

    // Hands the socket over (to be kept for reuse); the connection no longer closes it.
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The cookies of the "Set-Cookie:" lines of a header, each cut before its
// first attribute (or at its first ";") and ended with ";", with no separator
// of their own. False when the header has no such line.
bool CollectSetCookies(std::string_view header, std::string& collected);

} // namespace orvik::detail
