// A proforma invoice's values from records as damaged files or the server
// hand them over: the header values, the goods table in its three forms, the
// piece texts and the totals.
//
// Input: byte 0 picks the form (bit 0: goods from pieces, bits 1-2: the
// description language), then a shipment record, then goods and piece
// records, alternating while bytes last (short records are zero-filled).

#include <cstring>

#include "platform/CodePage.h"
#include "printing/InvoiceValues.h"
#include "shipment/GoodsDictionary.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

template <typename Record>
bool Take(const std::uint8_t*& data, std::size_t& size, Record& out) {
    if (size == 0)
        return false;
    const std::size_t n = size < sizeof(Record) ? size : sizeof(Record);
    std::memset(&out, 0, sizeof(Record));
    std::memcpy(&out, data, n);
    data += n;
    size -= n;
    return true;
}

const CGoodsDictionary& Dictionary() {
    static const CGoodsDictionary dictionary = [] {
        CGoodsDictionary d;
        std::string bytes(CGoodsDictionary::kHeaderSize, '\0');
        std::string record(CGoodsDictionary::kRecordSize, '\0');
        const std::string name = CodePage::Utf8ToGbk("茶叶");
        std::memcpy(record.data() + 4, "TEA01", 5);
        std::memcpy(record.data() + 20, name.data(), name.size());
        std::memcpy(record.data() + 148, "Green Tea", 9);
        d.LoadBytes(bytes + record);
        return d;
    }();
    return dictionary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool fromPieces = (data[0] & 1) != 0;
    const auto language = static_cast<InvoiceLanguage>((data[0] >> 1) % 3);
    ++data;
    --size;
    ShipmentRecord s{};
    Take(data, size, s);
    std::vector<GoodsRecord> goods;
    std::vector<PieceRecord> pieces;
    for (;;) {
        GoodsRecord g{};
        if (!Take(data, size, g))
            break;
        goods.push_back(g);
        PieceRecord p{};
        if (!Take(data, size, p))
            break;
        pieces.push_back(p);
    }

    const auto header = InvoiceHeaderValues(s, RecordDate{2026, 12, 15});
    for (int field : {5, 6, 7, 10, 11, 12})
        FUZZ_CHECK(header[static_cast<std::size_t>(field)].size() <= 256);

    for (const PieceRecord& p : pieces) {
        const PieceTexts texts = ReadPieceTexts(p);
        FUZZ_CHECK(texts.description.size() <= sizeof p.cgoods);
        FUZZ_CHECK(texts.description.find('\0') == std::string::npos);
        for (const std::string* number : {&texts.reference, &texts.inner, &texts.transfer}) {
            FUZZ_CHECK(number->size() <= 32);
            FUZZ_CHECK(number->find('\0') == std::string::npos);
            // A description that fills its room leaves no numbers behind it.
            FUZZ_CHECK(texts.description.size() < 64 || number->empty());
        }
    }

    const InvoiceGoodsTable table = InvoiceGoods(s, goods, pieces, fromPieces, language, &Dictionary());
    const std::size_t expected = goods.empty() ? 1 : fromPieces ? pieces.size() : goods.size();
    FUZZ_CHECK(table.rows.size() == expected);
    const auto totals = InvoiceTotals(s, table);
    FUZZ_CHECK(totals[0].field == 26 && totals[1].field == 54 && totals[2].field == 27 && totals[3].field == 55);
    for (const InvoiceTotal& total : totals)
        FUZZ_CHECK(!total.text.empty());
    return 0;
}
