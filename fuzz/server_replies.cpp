// The readers of transaction replies that need no socket. The first byte
// picks one; the rest is the reply:
//   0  the tagged record readers (TagInt, TagReal, TagText, CutTagText,
//      FindText, LeadingInt, LeadingReal) and the result texts
//   1  the waybill number reply (ReadNumberReply)
//   2  the fee reply (ReadFeeReply)
//   3  the upload job's results (each record's reply read by the job)
//   4  the pricing job's results

#include <algorithm>
#include <cstring>
#include <vector>

#include "server/Envelope.h"
#include "server/Http.h"
#include "server/TransferJob.h"
#include "shipment/EntryForm.h"
#include "shipment/Upload.h"
#include "shipment/WaybillNumbers.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

constexpr std::string_view kTagNames[] = {"RID",    "ITEMTYPE", "QUANTITY", "WEIGHT",           "AMOUNT",
                                          "RNAME",  "NUM",      "DATE",     "GOODSITEM_DETAIL", "WEIGHT_DETAIL",
                                          "GCRATE", "MEMO"};

void ReadTags(std::string_view reply) {
    std::vector<char> buffer(reply.begin(), reply.end());
    buffer.push_back('\0');
    std::string_view text(buffer.data()); // as the readers see it: up to the first zero byte
    // Every marker is found in the untouched reply first, as ReadPreEntry does.
    std::vector<char*> values;
    for (std::string_view name : kTagNames) {
        std::string opening = "\a<" + std::string(name) + ">";
        std::size_t at = FindText(text, opening);
        FUZZ_CHECK(at == text.find(opening));
        (void)TagInt(buffer.data(), opening);
        (void)TagReal(buffer.data(), opening);
        char* value = TagText(buffer.data(), opening);
        FUZZ_CHECK((value == nullptr) == (at == std::string_view::npos));
        if (value != nullptr)
            FUZZ_CHECK(value == buffer.data() + at + opening.size());
        values.push_back(value);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string closing = "</" + std::string(kTagNames[i]) + ">\a";
        char* cut = CutTagText(values[i], closing);
        FUZZ_CHECK(cut == values[i]);
        // What is left of a value ends before its closing marker.
        if (cut != nullptr)
            FUZZ_CHECK(std::strstr(cut, closing.c_str()) == nullptr);
    }
    FUZZ_CHECK(FindText(reply, "") == 0);

    int number = LeadingInt(reply);
    double real = LeadingReal(reply);
    (void)GramsFromKilograms(real);
    FUZZ_CHECK(!ServerResultText(number).empty());
    FUZZ_CHECK(!TransactionErrorText(number).empty());
    FUZZ_CHECK(UploadResultText(number).empty() == (number > 0));
}

void ReadNumber(std::string_view reply) {
    std::optional<std::string> number = ReadNumberReply(reply);
    if (!number)
        return;
    // Printed, scanned and sent back in statements: visible ASCII, never the placeholder.
    FUZZ_CHECK(!number->empty() && number->size() <= 30);
    FUZZ_CHECK(std::all_of(number->begin(), number->end(), [](char c) { return c >= 0x21 && c <= 0x7E; }));
    FUZZ_CHECK(!HasPlaceholder(*number));
}

void ReadFee(std::string_view reply) {
    FeeReply fee = ReadFeeReply(reply);
    if (fee.fee)
        FUZZ_CHECK(*fee.fee > 0);
    FUZZ_CHECK(fee.note.find(u"<BR>") == std::u16string::npos);
}

class Notices : public TransferNotices {
public:
    void ViewNotice(int a, int b) override { views.emplace_back(a, b); }
    void PagePost(int record, int result) override { posts.emplace_back(record, result); }
    void PageSend(int record, int result) override { sends.emplace_back(record, result); }
    void PriceNotice(int record, int price) override { prices.emplace_back(record, price); }

    std::vector<std::pair<int, int>> views, posts, sends, prices;
};

// Record 2 cannot be built; the others are sent and answered with the reply.
void RunJob(std::string_view reply, bool pricing) {
    CTransferJob job;
    job.SetExchange([reply](std::string_view, int, std::string_view, char* into, int size) {
        std::size_t n = std::min(reply.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(into, reply.data(), n);
        into[n] = 0;
        return static_cast<int>(n);
    });
    CTransferJob::Builder builder = [](CTransferJob&, int record, std::string& envelope) {
        envelope = "<DATA>" + std::to_string(record) + "\a</DATA>\n";
        return record != 2;
    };
    Notices notices;
    ServerAddress address;
    job.busy = true;
    if (pricing) {
        job.StartPricing({1, 2, 3}, address, builder, notices, true);
        for (auto [record, price] : notices.prices) {
            if (record == 2)
                FUZZ_CHECK(price == -1);
            else if (record > 0)
                FUZZ_CHECK(price >= 0); // hundredths for the page: never negative
        }
        FUZZ_CHECK(!job.busy);
        return;
    }
    job.StartUpload(CTransferJob::kShipmentUpload, {1, 2, 3}, address, builder, notices, true);
    std::string_view sent = reply.substr(0, std::min(reply.size(), std::size_t{1023}));
    int answer = LeadingInt(sent.substr(0, sent.find('\0'))); // the job reads the zero-terminated reply
    for (auto [record, result] : notices.sends) {
        FUZZ_CHECK(record == 1 || record == 3);
        FUZZ_CHECK(result == answer);
        FUZZ_CHECK(UploadResultText(result).empty() == (result > 0));
    }
    for (auto [ok, failed] : notices.views)
        FUZZ_CHECK(ok <= 3 && failed <= 3 && failed >= -4);
    FUZZ_CHECK(job.continueFlag == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view reply = fuzz::AsText(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: ReadTags(reply); break;
    case 1: ReadNumber(reply); break;
    case 2: ReadFee(reply); break;
    case 3: RunJob(reply, false); break;
    case 4: RunJob(reply, true); break;
    }
    return 0;
}
