// The transaction exchanges whose replies are read beyond a result number,
// each against the loopback peer answering with the input after its first
// byte (status line, header and body). The first byte picks:
//   0-3  fetching an uploaded pre-entry (FetchUploaded; without lines, goods
//        lines, piece lines, both)
//   4    deleting an uploaded pre-entry (DeleteUploaded)
//   5    the waybill number request (RequestWaybillNumber)
//   6    completing a placeholder number with the server's number (ResolvePlaceholder)

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "shipment/LineRules.h"
#include "shipment/ShipmentRecords.h"
#include "shipment/Upload.h"
#include "shipment/WaybillNumbers.h"
#include "shipment/WaybillService.h"
#include "support/FuzzSupport.h"
#include "support/LoopbackPeer.h"

using namespace orvik;

namespace {

constexpr HttpTimeouts kShortTimeouts{2000, 2000};
constexpr int kFetchedId = 4321;

LoginState LoggedIn() {
    LoginState login;
    login.account = "demo";
    login.workPeriod = 777;
    login.clientNumber = 1001;
    login.serverNumbering = true;
    login.waybillCode = "K1";
    return login;
}

template <std::size_t N>
bool Terminated(const char (&field)[N]) {
    return strnlen(field, N) < N;
}

bool IsVisibleNumber(std::string_view number) {
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

void Fetch(const ServerAddress& server, int what) {
    RecordingPrompt prompt;
    FetchedShipment out;
    int result = FetchUploaded(LoggedIn(), server, kFetchedId, out, what, prompt);
    FUZZ_CHECK(result == kFetchedId || result == -1);
    FUZZ_CHECK((result == -1) == (prompt.Entries().size() == 1));
    if (result < 0)
        return;
    const ShipmentRecord& r = out.record;
    FUZZ_CHECK(r.iid == kFetchedId);
    // Every text is cut to fit its field with the terminator.
    FUZZ_CHECK(Terminated(r.czefkind) && Terminated(r.cdes) && Terminated(r.cnum) && Terminated(r.crname) &&
               Terminated(r.craddr) && Terminated(r.cmemo) && Terminated(r.cgoods) && Terminated(r.cby5) &&
               Terminated(r.cgoodsa) && Terminated(r.cgcodec) && Terminated(r.cmoney) && Terminated(r.corigin));
    FUZZ_CHECK(what % 10 != 0 || out.goods.empty());
    FUZZ_CHECK(what / 10 % 10 != 0 || out.pieces.empty());
    for (std::size_t i = 0; i < out.goods.size(); ++i) {
        const GoodsRecord& g = out.goods[i];
        FUZZ_CHECK(g.id == static_cast<int>(i + 1) && g.ownerId == kFetchedId);
        FUZZ_CHECK(Terminated(g.cgoods) && Terminated(g.cgoodsa) && Terminated(g.cgcodea) &&
                   Terminated(g.cgcodeb) && Terminated(g.cgcodec));
    }
    for (std::size_t i = 0; i < out.pieces.size(); ++i) {
        const PieceRecord& p = out.pieces[i];
        FUZZ_CHECK(p.id == static_cast<int>(i + 1) && p.ownerId == kFetchedId);
        FUZZ_CHECK(Terminated(p.cgoods) && Terminated(p.cgoodsa) && Terminated(p.cgcodea) &&
                   Terminated(p.cgcodeb) && Terminated(p.cgcodec));
    }
    // The panel weighs the fetched pieces for every volume letter of the base data.
    for (char letter : {'\0', 'D', 'E', 'T'})
        (void)PiecesChargeableGrams(out.pieces, letter);
}

void Delete(const ServerAddress& server) {
    RecordingPrompt prompt;
    bool deleted = DeleteUploaded(LoggedIn(), server, 55, prompt);
    FUZZ_CHECK(deleted == prompt.Entries().empty());
}

void RequestNumber(const ServerAddress& server) {
    std::optional<std::string> number = RequestWaybillNumber(LoggedIn(), server, kShortTimeouts);
    if (!number)
        return;
    FUZZ_CHECK(!number->empty() && number->size() <= 30);
    FUZZ_CHECK(IsVisibleNumber(*number) && !HasPlaceholder(*number));
}

void Resolve(const ServerAddress& server) {
    LoginState login = LoggedIn();
    CShipmentFile shipments; // not opened: completion never reads it
    FixedClock clock;
    WaybillNumbering numbering{login, server, 3, shipments, clock, kShortTimeouts};
    char field[sizeof ShipmentRecord::cnum] = "AB40007" "3XXXXX";
    bool changed = ResolvePlaceholder(numbering, std::span<char>(field));
    FUZZ_CHECK(changed);
    std::string_view number(field, strnlen(field, sizeof field));
    // A completed number is sent on and printed: no placeholder left, visible ASCII only.
    FUZZ_CHECK(number.size() < sizeof field);
    FUZZ_CHECK(!HasPlaceholder(number) && IsVisibleNumber(number));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    fuzz::LoopbackPeer& peer = fuzz::LoopbackPeer::Instance();
    peer.SetReply(fuzz::AsText(data + 1, size - 1));
    ServerAddress server;
    server.defaultHost = "127.0.0.1";
    server.port = peer.Port();
    switch (data[0] % 7) {
    case 0: Fetch(server, 0); break;
    case 1: Fetch(server, 1); break;
    case 2: Fetch(server, 10); break;
    case 3: Fetch(server, 11); break;
    case 4: Delete(server); break;
    case 5: RequestNumber(server); break;
    case 6: Resolve(server); break;
    }
    return 0;
}
