#pragma once
// The login exchange: the digest that proves the password without sending
// it, the request, the redirect repetition and the reading of the reply.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/Http.h"
#include "server/LoginState.h"

namespace orvik {

inline constexpr std::string_view kDefaultLoginWord = "KrdVob";

// MD5 of "<t><word><password>" as 32 lower-case hexadecimal digits.
std::string LoginDigest(long long t, std::string_view word, std::string_view password);

// "/cgi-bin/REriv.dll?ECLogin&w=%s&ac=%s&md5=%s&it=%d"
std::string LoginRequestPath(std::string_view siteId, std::string_view account, std::string_view digest, long long t);

// Reads a login reply into `state` (account and password are stored first on
// success); returns the result: below 0 a refusal and `state` is untouched.
int ReadLoginReply(std::string_view body, std::string_view account, std::string_view password, LoginState& state);

// Words for a refused login.
std::u16string_view LoginRefusalText(int result);

struct LoginOutcome {
    bool success = false;
    std::u16string message; // what the dialog shows
};

// Steps of a login after the dialog checked the two texts (GBK): digest,
// request to the host in force, one repetition after a redirect reply, reply.
LoginOutcome PerformLogin(LoginState& state, ServerAddress& address, std::string_view account,
                          std::string_view password, long long now, std::string_view word,
                          const HttpTimeouts& timeouts = kLongTimeouts);

// The account name of the last login (DATA_SYS/last.dat, at most 31 bytes).
std::string LoadRememberedAccount(const std::filesystem::path& programFolder);

} // namespace orvik
