// The login reply and the redirect reply, as PerformLogin reads the body of
// the login GET: the body first as a redirect ("address|port"), then as the
// login result with its flags and the six default lines.

#include <cstring>

#include "server/Http.h"
#include "server/Login.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

bool SameState(const LoginState& a, const LoginState& b) {
    return a.siteId == b.siteId && a.account == b.account && a.password == b.password &&
           a.workPeriod == b.workPeriod && a.clientNumber == b.clientNumber && a.memberType == b.memberType &&
           a.pictures == b.pictures && a.serverNumbering == b.serverNumbering && a.waybillCode == b.waybillCode &&
           a.defaultsPresent == b.defaultsPresent && a.checkpointStation == b.checkpointStation &&
           a.defaultNextStation == b.defaultNextStation && a.defaultLocation == b.defaultLocation &&
           a.defaultInformation == b.defaultInformation && a.defaultLocationEn == b.defaultLocationEn &&
           a.defaultInformationEn == b.defaultInformationEn && a.localeId == b.localeId;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Four non-empty runs of digits, each at most 255, joined by three dots.
bool IsDottedAddress(std::string_view text) {
    int parts = 0;
    for (std::size_t at = 0;;) {
        std::size_t end = at;
        int value = 0;
        while (end < text.size() && IsDigit(text[end])) {
            value = value * 10 + (text[end] - '0');
            if (value > 255)
                return false;
            ++end;
        }
        if (end == at)
            return false;
        ++parts;
        if (end == text.size())
            return parts == 4;
        if (text[end] != '.' || parts == 4)
            return false;
        at = end + 1;
    }
}

void CheckRedirect(std::string_view body) {
    std::string text(body.substr(0, body.find('\0')));
    int port = -1;
    bool accepted = ParseRedirectReply(text, port);
    // The port is set either way, within 80-65535.
    FUZZ_CHECK(port >= 80 && port <= 65535);
    // The client connects to what it accepts: it must be an address, not a name.
    if (accepted)
        FUZZ_CHECK(IsDottedAddress(text));
}

void CheckLogin(std::string_view body) {
    LoginState before;
    before.account = "earlier";
    before.waybillCode = "K1";
    before.checkpointStation = "PEK";
    LoginState state = before;
    int result = ReadLoginReply(body, "demo", "demo123", state);
    FUZZ_CHECK(!LoginRefusalText(result).empty());
    if (result < 0) {
        // A refusal leaves the state as it was.
        FUZZ_CHECK(SameState(state, before));
        return;
    }
    FUZZ_CHECK(state.account == "demo" && state.password == "demo123");
    FUZZ_CHECK(state.waybillCode.size() <= 3);
    FUZZ_CHECK(state.checkpointStation.size() <= 15);
    FUZZ_CHECK(state.defaultNextStation.size() <= 15);
    FUZZ_CHECK(state.defaultLocation.size() <= 126);
    FUZZ_CHECK(state.defaultInformation.size() <= 254);
    FUZZ_CHECK(state.defaultLocationEn.size() <= 126);
    FUZZ_CHECK(state.defaultInformationEn.size() <= 254);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body = fuzz::AsText(data, size);
    CheckRedirect(body);
    CheckLogin(body);
    return 0;
}
