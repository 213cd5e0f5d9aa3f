// The carrier's remote-area search: the result page read by QueryRemoteArea
// into its sorted list of postal codes, and the postal code button's text
// (RemoteAreaCommand), against the loopback peer answering with the input
// after its first byte (a whole HTTP/1.1 reply). Bit 0 of the first byte
// goes through the button's command instead of the query alone.

#include <algorithm>
#include <vector>

#include "server/LinkSettings.h"
#include "server/RemoteArea.h"
#include "server/WebClient.h"
#include "support/FuzzSupport.h"
#include "support/LoopbackPeer.h"

using namespace orvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    fuzz::LoopbackPeer& peer = fuzz::LoopbackPeer::Instance();
    peer.SetReply(fuzz::AsText(data + 1, size - 1));

    static std::vector<char> buffer;
    CWebRequest request;
    if (buffer.empty()) {
        FUZZ_CHECK(AllocateNetworkBuffer(buffer, request));
    }
    SetupWebRequest(request, buffer.data(), 80, true);
    request.sendTimeoutMs = 2000;
    request.receiveTimeoutMs = 2000;
    request.connectWaitMs = 2000;
    LinkSettings link;
    link.remoteAreaHost = "127.0.0.1";
    link.remoteAreaPort = peer.Port();

    if (data[0] & 1) {
        std::optional<RemoteAreaOutcome> outcome = RemoteAreaCommand(request, link, "VN", u"越南", u"700000");
        FUZZ_CHECK(outcome.has_value());
        FUZZ_CHECK(!outcome->message.empty());
        // The clipboard gets the list exactly when there is one.
        FUZZ_CHECK(outcome->clipboardText.empty() == (outcome->message == kNoRemoteAreaText));
        return 0;
    }
    RemoteAreaList list;
    int count = QueryRemoteArea(request, link, "VN", "700000", "Ho Chi Minh", list);
    FUZZ_CHECK(count >= -1);
    if (count <= 0) {
        FUZZ_CHECK(list.postalCodes.empty());
        return 0;
    }
    FUZZ_CHECK(static_cast<std::size_t>(count) == list.postalCodes.size());
    FUZZ_CHECK(std::is_sorted(list.postalCodes.begin(), list.postalCodes.end()));
    for (const std::string& code : list.postalCodes)
        FUZZ_CHECK(code.size() >= 3 && code.size() <= 15);
    FUZZ_CHECK(!list.firstCell1.empty() && list.firstCell1.size() <= 254);
    FUZZ_CHECK(list.firstCell2.size() <= 254 && list.firstCell3.size() <= 254);
    return 0;
}
