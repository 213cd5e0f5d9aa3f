#pragma once
// The server side of the exchange targets: one listening socket on
// 127.0.0.1, made once per process, and a thread that answers every
// connection with the reply of the current input: it reads the request
// (head and announced body), writes the reply bytes and closes. The client
// calls of a target point at Port() and nowhere else.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvik::fuzz {

class LoopbackPeer {
public:
    static LoopbackPeer& Instance() {
        // Never destroyed: the thread may still sit in accept() when the process ends.
        static LoopbackPeer* peer = new LoopbackPeer;
        return *peer;
    }

    int Port() const { return m_port; }

    // What every connection from now on is answered with.
    void SetReply(std::string_view reply) {
        std::lock_guard lock(m_mutex);
        m_reply.assign(reply);
    }

private:
    LoopbackPeer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 16) != 0) {
            std::perror("orvik fuzz: loopback peer");
            std::abort();
        }
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    void Serve() {
        for (;;) {
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // A client that stopped sending must not hold the peer for long.
            timeval tv{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            ReadRequest(fd);
            std::string reply;
            {
                std::lock_guard lock(m_mutex);
                reply = m_reply;
            }
            for (std::size_t done = 0; done < reply.size();) {
                ssize_t n = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    // The head up to its blank line and as many body bytes as it announces:
    // everything the client sends, so that closing sends no reset.
    static void ReadRequest(int fd) {
        std::string data;
        std::size_t needed = std::string::npos;
        char buffer[4096];
        for (;;) {
            if (needed == std::string::npos) {
                std::size_t headEnd = data.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    needed = headEnd + 4 + AnnouncedLength(std::string_view(data).substr(0, headEnd));
                }
            }
            if (needed != std::string::npos && data.size() >= needed)
                return;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }

    static std::size_t AnnouncedLength(std::string_view head) {
        constexpr std::string_view kField = "\r\nContent-Length: ";
        std::size_t at = head.find(kField);
        if (at == std::string_view::npos)
            return 0;
        std::size_t length = 0;
        for (std::size_t i = at + kField.size(); i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
            length = length * 10 + static_cast<std::size_t>(head[i] - '0');
        return length;
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_reply;
};

} // namespace orvik::fuzz
