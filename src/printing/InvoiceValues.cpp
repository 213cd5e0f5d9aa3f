/*
 * Turns a shipment's record, goods lines and pieces into the texts of an invoice, without touching
 * the office. InvoiceGoods builds the table rows and adds up amount, duty and weight as it goes;
 * InvoiceTotals then formats those sums, so it needs the finished table. Header values and totals
 * are keyed by invoice field number, goods rows by the Column order. An empty text means nothing
 * to print: PlanInvoice skips it.
 */
#include "printing/InvoiceValues.h"

#include <cstdint>
#include <cstring>

#include "common/FieldEncoding.h"
#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "printing/PrintValues.h"
#include "server/BaseData.h"
#include "shipment/GoodsDictionary.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

// "%04d" of a year.
std::u16string FourDigits(int year) {
    // Year 24 becomes "0024"; a negative year is left unpadded.
    std::u16string text = NumberText(year);
    if (year >= 0 && text.size() < 4)
        text.insert(0, 4 - text.size(), u'0');
    return text;
}

template <std::size_t N>
std::u16string Gbk(const char (&field)[N]) {
    // Taking the field as an array reference keeps its size in the type, so a bare pointer without
    // a known length does not compile.
    return CodePage::GbkToUtf16(FieldText(field));
}

// A recipient text in its foreign-text form, at most 256 characters.
template <std::size_t N>
std::u16string Foreign(const char (&field)[N]) {
    // The limit is applied after decoding and counts UTF-16 units, not the bytes stored in the
    // field.
    std::u16string text = DecodeFieldText(FieldText(field));
    if (text.size() > 256)
        text.resize(256);
    return text;
}

// Money with its currency in front: "USD12.50".
std::u16string Money(const std::u16string& currency, double value) { return currency + FixedText(value, 2); }

// A text of at most `size` bytes at `offset` of a fixed field, ended by the first NUL.
std::string Bounded(const char* field, std::size_t offset, std::size_t size) {
    // The caller must keep offset + size within the field; strnlen stops at size, so a piece that
    // fills its space without a NUL is still read correctly.
    const char* start = field + offset;
    return std::string(start, ::strnlen(start, size));
}

// The order must match kInvoiceGoodsFields: PlanInvoice writes element c of a row into the column
// placed for field c of that list, so a value moved here would print under another heading.
enum Column { Description, Quantity, UnitPrice, Origin, Subtotal, Alias, CodeA, CodeB, CodeC, Duty, Rate,
              PieceWeight, PieceSize, PieceInner, PieceTransfer, PieceReference };

void PutIfAny(InvoiceGoodsRow& row, Column column, std::u16string text) {
    if (!text.empty())
        row[column] = std::move(text);
}

// Alias and codes when not empty, duty and rate: the same fields in the
// shipment, its goods lines and its pieces.
template <typename Record>
void PutGoodsNames(InvoiceGoodsRow& row, const Record& r) {
    PutIfAny(row, Alias, Gbk(r.cgoodsa));
    PutIfAny(row, CodeA, Gbk(r.cgcodea));
    PutIfAny(row, CodeB, Gbk(r.cgcodeb));
    PutIfAny(row, CodeC, Gbk(r.cgcodec));
    // Duty and rate are set even when zero, as "0.00" and "0.0000", so they print wherever the
    // template places them.
    row[Duty] = FixedText(r.fgcustom, 2);
    row[Rate] = FixedText(r.fgcrate, 4);
}

} // namespace

// The index is the invoice field number that CInvoiceLayout places. Fields without a value here
// stay empty: 26, 27, 54 and 55 come from InvoiceTotals, and the goods columns from InvoiceGoods.
std::array<std::u16string, kInvoiceFieldCount> InvoiceHeaderValues(const ShipmentRecord& s, const RecordDate& today) {
    std::array<std::u16string, kInvoiceFieldCount> v;
    v[0] = Gbk(s.cnum);
    v[1] = FixedText(s.fweight, 3) + u"kg";
    if (FieldText(s.clwh).size() >= 2)
        v[2] = Gbk(s.clwh);
    v[3] = TwoDigits(s.ddate.month) + u"/" + TwoDigits(s.ddate.day) + u"/" + NumberText(s.ddate.year);
    v[4] = TwoDigits(today.month) + u"/" + TwoDigits(today.day) + u"/" + FourDigits(today.year);
    v[5] = Foreign(s.crunit);
    v[6] = Foreign(s.crname);
    v[7] = Foreign(s.craddr);
    v[8] = Gbk(s.crphone);
    v[9] = Gbk(s.crpost);
    v[10] = Foreign(s.crcity);
    v[11] = Foreign(s.crprovince);
    v[12] = Foreign(s.crcountry);
    v[13] = Gbk(s.csunit);
    v[14] = Gbk(s.csname);
    v[15] = Gbk(s.csaddr);
    v[16] = Gbk(s.csphone);
    v[17] = Gbk(s.cspost);
    v[18] = Gbk(s.cscity);
    v[19] = Gbk(s.csprovince);
    v[20] = Gbk(s.cscountry);
    v[28] = Gbk(s.cmark);
    v[29] = Gbk(s.cpack);
    v[30] = Gbk(s.ctransnote);
    v[31] = Gbk(s.creserve);
    v[32] = NumberText(s.ireserve);
    v[33] = Gbk(s.cnum);
    v[34] = Gbk(s.cno);
    v[35] = Gbk(s.crno);
    v[36] = Gbk(s.ccno);
    // idvalue counts hundredths: 1250 gives "12.50". Dividing by 100.0 rather than 100 keeps the
    // decimals.
    v[37] = FixedText(s.idvalue / 100.0, 2);
    v[38] = Gbk(s.cby1);
    v[39] = Gbk(s.cby2);
    v[40] = Gbk(s.cby3);
    v[41] = Gbk(s.cby4);
    v[42] = Gbk(s.cby5);
    return v;
}

std::u16string InvoiceDescription(std::string_view gbkDescription, InvoiceLanguage language,
                                  const CGoodsDictionary* dictionary) {
    if (language == InvoiceLanguage::AsStored || dictionary == nullptr)
        return CodePage::GbkToUtf16(gbkDescription);
    // "(" is one byte in GBK and never a trail byte, so a byte search finds only real ones.
    std::string_view front = gbkDescription;
    std::string_view tail;
    // Only the text before the first "(" is translated, and the rest is kept as stored:
    // "shirt(cotton)" looks up "shirt" and appends "(cotton)". Without a ")" after it the bracket
    // does not count, and the whole text is looked up.
    const std::size_t open = gbkDescription.find('(');
    if (open != std::string_view::npos && gbkDescription.find(')', open + 1) != std::string_view::npos) {
        front = gbkDescription.substr(0, open);
        tail = gbkDescription.substr(open);
    }
    const int dictionaryLanguage = language == InvoiceLanguage::Chinese ? 1 : 2;
    return TranslateGoodsName(front, dictionaryLanguage, *dictionary) + CodePage::GbkToUtf16(tail);
}

PieceTexts ReadPieceTexts(const PieceRecord& piece) {
    // The piece dialog keeps a description of at most 62 bytes and the three
    // numbers at bytes 64, 96 and 128 of the field.
    constexpr std::size_t kDescription = 64;
    constexpr std::size_t kNumber = 32;
    PieceTexts texts;
    const std::size_t length = ::strnlen(piece.cgoods, sizeof piece.cgoods);
    // No NUL in the first 64 bytes means the description runs on into the space of the numbers.
    // The whole text is then the description and the three numbers stay empty, rather than being
    // cut out of its middle.
    if (length >= kDescription) {
        texts.description.assign(piece.cgoods, length);
        return texts;
    }
    texts.description.assign(piece.cgoods, length);
    texts.reference = Bounded(piece.cgoods, kDescription, kNumber);
    texts.inner = Bounded(piece.cgoods, kDescription + kNumber, kNumber);
    texts.transfer = Bounded(piece.cgoods, kDescription + 2 * kNumber, kNumber);
    return texts;
}

InvoiceGoodsTable InvoiceGoods(const ShipmentRecord& s, const std::vector<GoodsRecord>& goods,
                               const std::vector<PieceRecord>& pieces, bool fromPieces, InvoiceLanguage language,
                               const CGoodsDictionary* dictionary) {
    InvoiceGoodsTable table;
    const std::u16string currency = Gbk(s.cmoney);
    const std::u16string origin = Gbk(s.corigin);
    // This comes before the fromPieces test: a shipment without goods lines gets one row from its
    // own fields, even when the template asks for pieces.
    if (goods.empty()) {
        InvoiceGoodsRow row;
        // Whole cents first: a price times a quantity overflows 32 bits long before it is absurd.
        const double subtotal = static_cast<double>(std::int64_t{s.igprice} * s.iquantity) / 100.0;
        row[Description] = InvoiceDescription(FieldText(s.cgoods), language, dictionary);
        row[Quantity] = NumberText(s.iquantity);
        row[UnitPrice] = Money(currency, s.igprice / 100.0);
        row[Origin] = origin;
        row[Subtotal] = Money(currency, subtotal);
        PutGoodsNames(row, s);
        row[PieceWeight] = FixedText(s.fweighed, 3);
        PutIfAny(row, PieceSize, Gbk(s.clwh));
        row[PieceInner] = Gbk(s.cnum);
        PutIfAny(row, PieceTransfer, Gbk(s.cno));
        PutIfAny(row, PieceReference, Gbk(s.crno));
        table.rows.push_back(std::move(row));
        table.amount = subtotal;
        table.duty = s.fgcustom;
        table.weight = s.fweighed;
        return table;
    }
    if (fromPieces) {
        for (const PieceRecord& p : pieces) {
            InvoiceGoodsRow row;
            const PieceTexts texts = ReadPieceTexts(p);
            // iprice is in hundredths, widened to 64 bits before multiplying: 1250 times 3 is
            // 3750, so 37.50. The weight below is in thousandths, 1500 giving "1.500".
            const double subtotal = static_cast<double>(std::int64_t{p.iprice} * p.iquantity) / 100.0;
            const double weight = p.iweight / 1000.0;
            row[Description] = InvoiceDescription(texts.description, language, dictionary);
            row[Quantity] = NumberText(p.iquantity);
            row[UnitPrice] = Money(currency, p.iprice / 100.0);
            row[Origin] = origin;
            row[Subtotal] = Money(currency, subtotal);
            PutGoodsNames(row, p);
            row[PieceWeight] = FixedText(weight, 3);
            // The length alone decides whether a size is printed: 30, 20 and 10 give "30*20*10",
            // while a length of 0 leaves the cell empty whatever the other two hold.
            if (p.ilong >= 1)
                row[PieceSize] = NumberText(p.ilong) + u"*" + NumberText(p.iwidth) + u"*" + NumberText(p.iheight);
            PutIfAny(row, PieceInner, CodePage::GbkToUtf16(texts.inner));
            PutIfAny(row, PieceTransfer, CodePage::GbkToUtf16(texts.transfer));
            PutIfAny(row, PieceReference, CodePage::GbkToUtf16(texts.reference));
            table.rows.push_back(std::move(row));
            table.amount += subtotal;
            table.duty += p.fgcustom;
            table.weight += weight;
        }
        return table;
    }
    for (const GoodsRecord& g : goods) {
        InvoiceGoodsRow row;
        // fprice is already in whole currency units, unlike the hundredths of the shipment and its
        // pieces, so nothing is divided by 100. These rows set no piece columns and add nothing to
        // the weight.
        const double subtotal = g.iquantity * g.fprice;
        row[Description] = InvoiceDescription(FieldText(g.cgoods), language, dictionary);
        row[Quantity] = NumberText(g.iquantity);
        row[UnitPrice] = Money(currency, g.fprice);
        row[Origin] = origin;
        row[Subtotal] = Money(currency, subtotal);
        PutGoodsNames(row, g);
        table.rows.push_back(std::move(row));
        table.amount += subtotal;
        table.duty += g.fgcustom;
    }
    return table;
}

// Each entry pairs a field number with its text. Amount, duty and weight are the table's sums, but
// the item count in field 27 is the shipment's own iitem, not the number of rows.
std::array<InvoiceTotal, 4> InvoiceTotals(const ShipmentRecord& s, const InvoiceGoodsTable& table) {
    return {{{26, Money(Gbk(s.cmoney), table.amount)},
             {54, FixedText(table.duty, 2)},
             {27, NumberText(s.iitem)},
             {55, FixedText(table.weight, 3)}}};
}

int InvoiceCopies(int copiesCode, const CBaseData* baseData, std::string_view gbkKindName) {
    // A code above 10 carries the forced mark, so its last digit is the count: 103 prints 3 copies
    // whatever the express kind says. A code up to 10 is handed to the base data with the kind's
    // name, or used as it is without base data. A result below 1 becomes 1, as for 110, whose
    // remainder is 0.
    int copies = copiesCode > 10 ? copiesCode % 10 : copiesCode;
    if (copiesCode <= 10 && baseData != nullptr)
        copies = baseData->KindCopies(gbkKindName, copiesCode);
    return copies < 1 ? 1 : copies;
}

} // namespace orvik
