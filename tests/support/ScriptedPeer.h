/*
 * One background thread accepts connections one at a time, reads a request from each, stores it
 * and sends the scripted reply that is due. The test's thread meanwhile reads the stored requests,
 * guarded by a mutex, and the connection count, which is atomic. Destruction raises an atomic stop
 * flag, closes the listening socket and joins the thread. A separate helper yields a port for
 * tests of a refused connection.
 */
#pragma once
// A server on 127.0.0.1 that answers each connection with bytes the test
// gives, so that the client's exchanges meet exact replies, early closes and
// silence.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {

class ScriptedPeer {
public:
    // One reply per connection, in order; the last one repeats. With
    // `keepConnection` the connection stays open after a reply and the next
    // request on it gets the next reply (a kept-alive connection).
    explicit ScriptedPeer(std::vector<std::string> replies, bool answer = true, bool keepConnection = false)
        : m_replies(std::move(replies)), m_answer(answer), m_keepConnection(keepConnection) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 8) != 0)
            throw std::runtime_error("cannot listen");
        // The address was bound with port 0, so the kernel chose a free port; it is read back here
        // for Port().
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started after listen, so a client may connect as soon as the constructor returns.
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer() {
        // The flag ends the silent wait in Serve, and the shutdown wakes a blocked accept. A read
        // in progress can delay the join until its time-out.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }

    int Port() const { return m_port; }
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Connections() const { return m_connections; }

private:
    void Serve() {
        // n counts requests across connections, so a new connection goes on with the script.
        for (std::size_t n = 0; !m_stop;) {
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            ++m_connections;
            do {
                std::string request = ReadRequest(fd);
                // Before the first reply, an empty read is recorded and answered like a request.
                if (request.empty() && n > 0 && m_keepConnection)
                    break; // the client closed the kept connection
                {
                    std::lock_guard lock(m_mutex);
                    // Stored before the reply goes out, so a client holding its reply finds its
                    // request in Requests().
                    m_requests.push_back(request);
                }
                if (m_answer) {
                    // Two replies are used as 0, 1, 1, 1; the list needs at least one entry here.
                    const std::string& reply = m_replies[std::min(n, m_replies.size() - 1)];
                    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                } else {
                    // Holds this connection open without a reply until destruction; no other is
                    // accepted meanwhile.
                    while (!m_stop)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ++n;
            } while (m_keepConnection && !m_stop);
            ::close(fd);
        }
    }

    // The head, and as many body bytes as Content-Length says.
    static std::string ReadRequest(int fd) {
        std::string data;
        char buf[4096];
        // npos means the head has not been parsed yet.
        std::size_t bodyNeeded = std::string::npos;
        for (;;) {
            std::size_t headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                if (bodyNeeded == std::string::npos) {
                    bodyNeeded = 0;
                    auto at = data.find("Content-Length: ");
                    if (at != std::string::npos && at < headEnd)
                        bodyNeeded = std::stoul(data.substr(at + 16));
                }
                // With the blank line at offset 60 and a length of 5, the request is complete at
                // 69 bytes.
                if (data.size() >= headEnd + 4 + bodyNeeded)
                    return data;
            }
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A close, an error or two silent seconds returns what has arrived, possibly nothing.
            if (n <= 0)
                return data;
            data.append(buf, static_cast<std::size_t>(n));
        }
    }

    std::vector<std::string> m_replies;
    bool m_answer;
    bool m_keepConnection;
    std::atomic<int> m_connections{0};
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace orvik::test
