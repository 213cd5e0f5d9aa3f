#pragma once
// What labels and waybills print for a shipment: the 108 print field values,
// the sender and recipient blocks, address lines, goods name translation, the
// QR text and the barcode pictures' sizes. Values are wide text; the fills
// write them into cells as they are.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "printing/PrintTemplate.h"
#include "printing/PrintVocabulary.h"
#include "shipment/ShipmentRecords.h"

namespace orvik {

class CBaseData;
class CGoodsDictionary;

enum class FillKind { Label, Waybill };

// Display names of the three item kinds and the three payment ways.
struct ItemNames {
    std::array<std::u16string, 3> types{u"文件", u"包裹", u"防水袋"};
    std::array<std::u16string, 3> payments{u"月结", u"现付", u"到付"};
    const std::u16string& Type(int n) const { return types[static_cast<std::size_t>(n < 0 ? 0 : n > 2 ? 2 : n)]; }
    const std::u16string& Payment(int n) const {
        return payments[static_cast<std::size_t>(n < 0 ? 0 : n > 2 ? 2 : n)];
    }
};
// A waybill's names: each replaced by the template's text option of the same
// key when that is not empty and shorter than 16 characters.
ItemNames WaybillItemNames(const CPrintTemplate& waybill);

// A non-empty text of only 0-9, "+", "-" and "." gets a leading apostrophe,
// so that the spreadsheet keeps it as text.
std::u16string DigitsRule(std::u16string text);

// Latin letters upper-cased; every other character (Chinese ones above all) kept.
std::u16string UpperLatin(std::u16string_view text);

// "<br>", "<br/>", comments and any other "<...>" removed, blanks trimmed.
std::u16string RemoveMarkup(std::u16string_view text);

// An address as three lines of at most 30 bytes (a character outside ASCII
// counts two, as in GBK, and is never split): at its LFs when it has any,
// else cut after the last blank within 30 bytes; the third line takes the rest.
std::array<std::u16string, 3> AddressLines(std::u16string_view address);

// The sender's and recipient's texts as printed: recipient name, company,
// address, city, province and country decoded from the foreign-text form;
// upper case and line breaks as the template asks.
struct PartyTexts {
    std::u16string name, unit, address, phone, postcode, country, province, city, email, sms;
};
struct PartiesOptions {
    bool upperCase = false;          // "全部转换大写" = 1
    bool lineBreaksToBlanks = false; // "换行转空格" = 1 (labels)
};
PartyTexts SenderTexts(const ShipmentRecord& s, const PartiesOptions& options);
PartyTexts RecipientTexts(const ShipmentRecord& s, const PartiesOptions& options);

// The blocks of fields 0 and 8 from the "发件人定义" and "收件人定义" sections;
// empty when the fill prints the plain name instead (labels: a section
// shorter than 6 characters; waybills: an empty one). Markers are replaced
// once: a value that holds a marker's text is never read again.
std::u16string SenderBlock(std::u16string_view section, const PartyTexts& sender, FillKind kind);
std::u16string RecipientBlock(std::u16string_view section, const PartyTexts& recipient,
                              std::u16string_view destination, FillKind kind);

// Goods names through the dictionary: language 1 the Chinese name, 2 the
// foreign name, other values the name as stored. The whole name first; then
// a name ending in "(...)" with its front translated and the part in
// parentheses kept; then the parts between commas (or blanks) one by one.
std::u16string TranslateGoodsName(std::string_view gbkName, int language, const CGoodsDictionary& dictionary);
// The dictionary's code of a name (as a Chinese name, then a foreign one); empty without one.
std::u16string GoodsCode(std::string_view gbkName, const CGoodsDictionary& dictionary);

struct PrintSetup {
    FillKind kind = FillKind::Waybill;
    const CBaseData* baseData = nullptr; // destination code and English name
    std::u16string account;              // the logged-in operator's account
    ItemNames names;
    PartiesOptions parties;
    std::u16string senderSection;    // "发件人定义"
    std::u16string recipientSection; // "收件人定义"
};

// The 108 print field values of a shipment for one kind of fill; a field the
// kind does not print is empty. Fields 0 and 8 hold the block when there is
// one, else the name.
std::array<std::u16string, kPrintFieldCount> PrintFieldValues(const ShipmentRecord& s, const PrintSetup& setup);

// The text of a QR code from the "二维码定义" section: every marker replaced in
// one pass (texts the section already held are read, values never), as GBK.
std::string QrText(std::u16string_view section, const ShipmentRecord& s, const CBaseData* baseData);

// A barcode picture's size from the template's keys, for anchor group
// `stem` ("内单条码", "转单条码", "参考号条码", "报关号条码") and its variant
// (1 for the plain keys, 2-4 for the numbered ones).
struct BarcodeSize {
    int direction = -1;    // the 方向 key, -1 when absent
    int printedSize = 0;   // the 宽 key when at least 50, else 0 (own size)
    int pixelWidth = 150;  // 像素宽 (variants: their 宽), 150 below 50
    int pixelHeight = 20;  // 像素高, within 20-140
};
BarcodeSize ReadBarcodeSize(const CPrintTemplate& t, std::string_view utf8Stem, int variant);

// Where goods line k (from 0) of a waybill's table of at most n lines goes:
// below the first goods row, or, with m >= 1, the second half (k >= n / 2)
// again from the first row and m columns to the right.
struct GoodsLinePlace {
    int rowOffset = 0;
    int columnShift = 0;
};
GoodsLinePlace WaybillGoodsLine(int k, int n, int m);

// The labels still to print and how they fill sheets: one label per record,
// or with the piece sequence ("分单序") one per piece, a record's pieces
// running on to the next sheet when they do not fit.
struct LabelSlot {
    int record = 0;
    int piece = 0;  // from 1; 0 without the piece sequence
    int pieces = 1; // the record's piece count
};
class CLabelQueue {
public:
    CLabelQueue(std::vector<int> records, int perSheet, bool pieceSequence);
    bool Empty() const { return m_next >= m_records.size(); }
    // The labels of the next sheet. `piecesOf(record)` gives a record's piece
    // count, or a negative number when it cannot be had: that record is
    // skipped and the next one starts at its first piece. Empty when no
    // record is left.
    template <typename PiecesOf>
    std::vector<LabelSlot> NextSheet(PiecesOf&& piecesOf);
    // Sheets for `records` one-label records: rounded up.
    static int PagesFor(int records, int perSheet) { return perSheet < 1 ? 0 : (records + perSheet - 1) / perSheet; }

private:
    std::vector<int> m_records;
    std::size_t m_next = 0;
    int m_perSheet;
    bool m_pieceSequence;
    int m_piece = 1;
};

template <typename PiecesOf>
std::vector<LabelSlot> CLabelQueue::NextSheet(PiecesOf&& piecesOf) {
    std::vector<LabelSlot> sheet;
    while (static_cast<int>(sheet.size()) < m_perSheet && !Empty()) {
        const int record = m_records[m_next];
        const int count = piecesOf(record);
        if (count < 0) {
            ++m_next;
            m_piece = 1; // the next record starts with its first label
            continue;
        }
        if (!m_pieceSequence) {
            sheet.push_back({record, 0, 1});
            ++m_next;
            continue;
        }
        const int pieces = count < 1 ? 1 : count;
        sheet.push_back({record, m_piece, pieces});
        if (++m_piece > pieces) {
            m_piece = 1;
            ++m_next;
        }
    }
    return sheet;
}

// A file name fragment from a waybill number, in UTF-8: ASCII letters and
// digits, "-", "_" and non-ASCII characters kept, every other byte written as
// "~" and two hex digits, so no path can come from a record's text and two
// numbers never share a name ("A/1" is "A~2F1", "A_1" stays "A_1"); empty is "~".
std::string SafeFileStem(std::string_view gbkNumber);

} // namespace orvik
