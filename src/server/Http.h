#pragma once
// The three HTTP/1.0 exchanges with the courier's server, each on a socket of
// its own: a transaction POST, the base data download and a GET with cookies.
// All are blocking, return a byte count or a status on success and a negative
// code on failure, and keep no state but what the caller passes in.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvik {

// Where the exchanges go. The redirect host, once the server sent one, wins
// over the configured default host; the port is replaced by a redirect's port.
struct ServerAddress {
    std::string defaultHost = "127.0.0.1";
    std::string redirectHost; // a dotted IPv4 address from a redirect reply, or empty
    int port = 80;
};

const std::string& GetServerHost(const ServerAddress& address);

struct HttpTimeouts {
    int connectMs = 60000;
    int sendReceiveMs = 60000; // per send or receive call
};

inline constexpr HttpTimeouts kTransactionTimeouts{60000, 60000};
inline constexpr HttpTimeouts kLongTimeouts{60000, 300000}; // base data download and login

// POST of `body` to `path`. The reply body is placed at the start of `buffer`
// (zero-terminated); the result is its length, or -2 socket, -3 name
// resolution, -4 socket options, -5 connection, -6 a status other than 200.
int PostTransaction(std::string_view host, int port, std::string_view path, std::string_view body, char* buffer,
                    int bufferSize, const HttpTimeouts& timeouts = kTransactionTimeouts);

// GET of the base data into `file`, each byte combined with `mask`. 0 stored;
// 1 redirect (the address is left at the start of `buffer`, the port in
// `port`); -100 connection, -101 bad status or empty reply, -102 file,
// -103 neither data nor a valid redirect.
int DownloadBaseData(std::string_view host, int& port, std::string_view siteId, char* buffer, int chunkSize,
                     const std::filesystem::path& file, std::uint8_t mask,
                     const HttpTimeouts& timeouts = kLongTimeouts);

// GET with an optional referer; `cookies` (up to 1023 bytes) is sent when not
// empty and replaced by what the server sets. The body length, or -100
// socket, -103 name resolution, -120 options or connection, -102 status.
int GetWithCookies(std::string_view host, std::string_view pathAndQuery, char* buffer, unsigned bufferSize,
                   std::string& cookies, const char* referer, int port, const HttpTimeouts& timeouts = kLongTimeouts);

// "address|port" or "address": true when the address is a dotted IPv4
// address. `text` is cut at the "|"; `port` is set (80 by default, and for a
// port outside 80-65535) either way.
bool ParseRedirectReply(std::string& text, int& port);

// First occurrence of `word` ignoring ASCII letter case, stepping over
// double-byte characters; npos when absent or when the word is 512 bytes or more.
std::size_t FindNoCase(std::string_view text, std::string_view word);
// First occurrence of the single-byte character c, stepping over double-byte characters.
std::size_t FindCharMbcs(std::string_view text, char c);

// Words for a transaction result: -1..-6, and any code below -6 as -1.
std::u16string_view TransactionErrorText(int code);

} // namespace orvik
