/*
 * Turns a shipment record into the texts that go into a template's cells, address blocks and QR
 * code. PrintFieldValues decodes both parties, fills the sender and recipient blocks from the
 * template's sections, and places every result in an array whose index is the field number. The
 * blocks and QrText share MarkedText, which replaces markers without ever searching the values it
 * has put in. Labels follow rules of their own in several places, chosen by FillKind. The
 * remaining functions translate goods names, read barcode sizes, place goods lines and build file
 * names.
 */
#include "printing/PrintValues.h"


#include "common/FieldEncoding.h"
#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "server/BaseData.h"
#include "shipment/GoodsDictionary.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

std::u16string U(std::string_view utf8) { return CodePage::Utf8ToUtf16(utf8); }

// Taking the field as an array reference keeps its size N for FieldText; a plain pointer would
// lose it.
template <std::size_t N>
std::u16string Gbk(const char (&field)[N]) {
    return CodePage::GbkToUtf16(FieldText(field));
}

// For fields that may hold foreign text in an encoded form. Plain GBK decoding would put the
// encoded characters on the paper.
template <std::size_t N>
std::u16string Foreign(const char (&field)[N]) {
    return DecodeFieldText(FieldText(field));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000'; }

std::u16string Trim(std::u16string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    std::size_t end = text.size();
    // Stopping at `begin` makes a text of nothing but blanks come out empty.
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

// Bytes a character takes in GBK: one for ASCII, two otherwise.
std::size_t Width(char16_t c) { return c < 0x80 ? 1 : 2; }

// The front of `text` within 30 bytes: cut after the last blank met, else
// where the 30 bytes end. Returns the length taken.
std::size_t CutLine(std::u16string_view text) {
    // "Flat 5, 12 Long Street Northtown" is 32 bytes. The 30 bytes end inside the last word, so
    // the cut falls after the blank before it and 23 units are taken. Fifteen Chinese characters
    // fill the 30 bytes and, having no blank, are cut there. A non-empty text yields at least one
    // unit, since the first character fits.
    std::size_t bytes = 0;
    std::size_t at = 0;
    std::size_t afterBlank = 0;
    while (at < text.size()) {
        char16_t c = text[at];
        // A surrogate pair is one character.
        std::size_t units = (c >= 0xD800 && c < 0xDC00 && at + 1 < text.size()) ? 2 : 1;
        std::size_t w = units == 2 ? 2 : Width(c);
        if (bytes + w > 30)
            break;
        bytes += w;
        at += units;
        // An ASCII space is the one break point; the ideographic space does not count. The space
        // stays with the front part, and AddressLines trims it off.
        if (c == u' ')
            afterBlank = at;
    }
    return afterBlank > 0 ? afterBlank : at;
}

std::size_t Bytes(std::u16string_view text) {
    std::size_t n = 0;
    for (char16_t c : text)
        n += (c >= 0xDC00 && c < 0xE000) ? 0 : Width(c);
    return n;
}

// A block of text with markers to replace once: pieces that came from the
// template are searched, values put in are not.
class MarkedText {
public:
    explicit MarkedText(std::u16string_view text) { m_pieces.push_back({std::u16string(text), false}); }

    // Splits each template piece around the marker and puts the value between the parts as a
    // finished piece. An address that happens to contain "[电话]" is therefore printed as it is when
    // the phone is replaced later. All occurrences in template text are replaced.
    void Replace(std::u16string_view marker, std::u16string_view value) {
        // An empty marker would be found at the same place without end.
        if (marker.empty())
            return;
        std::vector<Piece> out;
        for (Piece& p : m_pieces) {
            if (p.value) {
                out.push_back(std::move(p));
                continue;
            }
            std::size_t at = 0;
            for (std::size_t found = p.text.find(marker); found != std::u16string::npos;
                 found = p.text.find(marker, at)) {
                out.push_back({p.text.substr(at, found - at), false});
                out.push_back({std::u16string(value), true});
                at = found + marker.size();
            }
            out.push_back({p.text.substr(at), false});
        }
        m_pieces = std::move(out);
    }
    // Searches the joined text, so it sees template words, markers still open and values already
    // put in. What it finds depends on which replacements ran before.
    bool Contains(std::u16string_view value) const { return Text().find(value) != std::u16string::npos; }
    std::u16string Text() const {
        std::u16string text;
        for (const Piece& p : m_pieces)
            text += p.text;
        return text;
    }

private:
    struct Piece {
        std::u16string text;
        bool value;
    };
    std::vector<Piece> m_pieces;
};

// Labels: the value only when the block does not hold it yet, else nothing.
void ReplaceUnlessPresent(MarkedText& block, std::u16string_view marker, const std::u16string& value) {
    // The marker disappears in both cases. With the address "12 Main St, Lyon" already in the
    // block, the city "Lyon" is not printed a second time. The test is a plain substring search.
    block.Replace(marker, !value.empty() && block.Contains(value) ? std::u16string() : value);
}

std::u16string WithoutCr(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u'\r')
            out += c;
    return out;
}

// With line breaks turned to blanks, "a\r\nb" becomes "a b", and AddressLines then finds no line
// feed and divides the address by width. Phone, e-mail and SMS number are left out of the
// upper-casing.
PartyTexts Finish(PartyTexts p, const PartiesOptions& options) {
    if (options.lineBreaksToBlanks) {
        std::u16string address;
        for (char16_t c : p.address)
            if (c != u'\r')
                address += c == u'\n' ? u' ' : c;
        p.address = address;
    }
    if (options.upperCase) {
        for (std::u16string* t : {&p.name, &p.unit, &p.address, &p.postcode, &p.country, &p.province, &p.city})
            *t = UpperLatin(*t);
    }
    return p;
}

const GoodsEntry* FindGoods(std::string_view gbk, const CGoodsDictionary& dictionary) {
    // The order decides which entry wins when one text is a name in one entry and an alias or code
    // in another.
    for (CGoodsDictionary::Key key :
         {CGoodsDictionary::Key::Name, CGoodsDictionary::Key::Alias, CGoodsDictionary::Key::Code})
        if (const GoodsEntry* e = dictionary.Find(key, gbk))
            return e;
    return nullptr;
}

// Language 1 gives the entry's name and any other value its alias, so callers must check the
// language first. `out` is untouched on false.
bool TranslateWhole(std::string_view gbk, int language, const CGoodsDictionary& dictionary, std::u16string& out) {
    const GoodsEntry* e = FindGoods(gbk, dictionary);
    if (e == nullptr)
        return false;
    out = CodePage::GbkToUtf16(language == 1 ? e->name : e->alias);
    return true;
}

} // namespace

ItemNames WaybillItemNames(const CPrintTemplate& waybill) {
    ItemNames names;
    auto take = [&](std::u16string& slot, const char* key) {
        std::u16string option = waybill.GetTextOption(CodePage::Utf8ToGbk(key));
        // An absent, empty or overlong option (16 UTF-16 units or more) leaves the default name in
        // place.
        if (!option.empty() && option.size() < 16)
            slot = option;
    };
    take(names.types[0], "文件");
    take(names.types[1], "包裹");
    take(names.types[2], "防水袋");
    take(names.payments[0], "月结");
    take(names.payments[1], "现付");
    take(names.payments[2], "到付");
    return names;
}

// In a spreadsheet a leading apostrophe marks text, which keeps "0123" from becoming the number
// 123. Any character outside the set, such as the blank in "020 123", means the text is returned
// unchanged.
std::u16string DigitsRule(std::u16string text) {
    if (text.empty() || text.find_first_not_of(u"0123456789+-.") != std::u16string::npos)
        return text;
    return u"'" + text;
}

std::u16string UpperLatin(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // Besides a to z this covers the Latin-1 letters, whose capitals also lie 0x20 lower: é
        // (E9) becomes É (C9). F7 is the division sign. FF is left out because its capital does
        // not lie 0x20 below.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 0x20);
    }
    return out;
}

std::u16string RemoveMarkup(std::u16string_view text) {
    std::u16string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == u'<') {
            std::size_t end;
            if (text.substr(at, 4) == u"<!--") {
                end = text.find(u"-->", at + 4);
                // An unclosed comment swallows the rest of the text, unlike an unclosed "<", which
                // is kept with all that follows.
                end = end == std::u16string_view::npos ? text.size() : end + 3;
            } else {
                end = text.find(u'>', at + 1);
                if (end == std::u16string_view::npos) {
                    out += text.substr(at); // no markup: an unclosed "<" stays
                    break;
                }
                ++end;
            }
            at = end;
            continue;
        }
        out += text[at++];
    }
    return Trim(out);
}

// Line feeds in the address decide the lines when there are any, whatever their width; text after
// the second one stays together in the third line. Without them, an address over 30 bytes is cut
// once or twice by CutLine. The third line takes all that remains and may be longer than 30 bytes.
std::array<std::u16string, 3> AddressLines(std::u16string_view address) {
    std::array<std::u16string, 3> lines;
    std::size_t lf = address.find(u'\n');
    if (lf != std::u16string_view::npos) {
        lines[0] = address.substr(0, lf);
        std::size_t second = address.find(u'\n', lf + 1);
        if (second == std::u16string_view::npos) {
            lines[1] = address.substr(lf + 1);
        } else {
            lines[1] = address.substr(lf + 1, second - lf - 1);
            lines[2] = address.substr(second + 1);
        }
    } else if (Bytes(address) <= 30) {
        lines[0] = address;
    } else {
        std::size_t cut = CutLine(address);
        lines[0] = address.substr(0, cut);
        std::u16string_view rest = address.substr(cut);
        if (Bytes(rest) <= 30) {
            lines[1] = rest;
        } else {
            std::size_t cut2 = CutLine(rest);
            lines[1] = rest.substr(0, cut2);
            lines[2] = rest.substr(cut2);
        }
    }
    for (std::u16string& line : lines)
        line = RemoveMarkup(WithoutCr(line));
    return lines;
}

PartyTexts SenderTexts(const ShipmentRecord& s, const PartiesOptions& options) {
    PartyTexts p;
    p.name = Gbk(s.csname);
    p.unit = Gbk(s.csunit);
    p.address = Gbk(s.csaddr);
    p.phone = Gbk(s.csphone);
    p.postcode = Gbk(s.cspost);
    p.country = Gbk(s.cscountry);
    p.province = Gbk(s.csprovince);
    p.city = Gbk(s.cscity);
    p.email = Gbk(s.csemail);
    p.sms = Gbk(s.cssms);
    return Finish(std::move(p), options);
}

// The six texts that may be in a foreign script go through Foreign; phone, postcode, e-mail and
// SMS number are read as plain GBK. The sender's fields are all read as GBK.
PartyTexts RecipientTexts(const ShipmentRecord& s, const PartiesOptions& options) {
    PartyTexts p;
    p.name = Foreign(s.crname);
    p.unit = Foreign(s.crunit);
    p.address = Foreign(s.craddr);
    p.phone = Gbk(s.crphone);
    p.postcode = Gbk(s.crpost);
    p.country = Foreign(s.crcountry);
    p.province = Foreign(s.crprovince);
    p.city = Foreign(s.crcity);
    p.email = Gbk(s.cremail);
    p.sms = Gbk(s.crsms);
    return Finish(std::move(p), options);
}

std::u16string SenderBlock(std::u16string_view section, const PartyTexts& sender, FillKind kind) {
    std::u16string text = WithoutCr(section);
    // A label section shorter than 6 units counts as none. The empty result makes PrintFieldValues
    // fall back to the party's name.
    if (kind == FillKind::Label ? text.size() < 6 : text.empty())
        return {};
    MarkedText block(text);
    block.Replace(u"[发件人]", sender.name);
    block.Replace(u"[单位]", sender.unit);
    block.Replace(u"[地址]", sender.address);
    block.Replace(u"[电话]", DigitsRule(sender.phone));
    block.Replace(u"[邮编]", sender.postcode);
    if (kind == FillKind::Label) {
        // These three must come after the address: a country, province or city it already names is
        // then left out.
        ReplaceUnlessPresent(block, u"[国家]", sender.country);
        ReplaceUnlessPresent(block, u"[省州]", sender.province);
        ReplaceUnlessPresent(block, u"[城市]", sender.city);
        return Trim(block.Text());
    }
    block.Replace(u"[国家]", sender.country);
    block.Replace(u"[省州]", sender.province);
    block.Replace(u"[城市]", sender.city);
    return block.Text();
}

std::u16string RecipientBlock(std::u16string_view section, const PartyTexts& recipient,
                              std::u16string_view destination, FillKind kind) {
    std::u16string text = WithoutCr(section);
    if (kind == FillKind::Label ? text.size() < 6 : text.empty())
        return {};
    MarkedText block(text);
    // On other kinds this marker is not replaced and stays in the block as written.
    if (kind == FillKind::Label)
        block.Replace(u"[目的地]", destination);
    block.Replace(u"[收件人]", recipient.name);
    block.Replace(u"[单位]", recipient.unit);
    block.Replace(u"[地址]", recipient.address);
    if (kind == FillKind::Label) {
        // On labels the phone and postcode also follow the no-repeat rule, and neither passes
        // through DigitsRule as the sender's phone does.
        ReplaceUnlessPresent(block, u"[电话]", recipient.phone);
        ReplaceUnlessPresent(block, u"[邮编]", recipient.postcode);
        ReplaceUnlessPresent(block, u"[国家]", recipient.country);
        ReplaceUnlessPresent(block, u"[省州]", recipient.province);
        ReplaceUnlessPresent(block, u"[城市]", recipient.city);
        return Trim(block.Text());
    }
    block.Replace(u"[电话]", recipient.phone);
    block.Replace(u"[邮编]", recipient.postcode);
    block.Replace(u"[国家]", recipient.country);
    block.Replace(u"[省州]", recipient.province);
    block.Replace(u"[城市]", recipient.city);
    return block.Text();
}

// Tries the whole name, then the part before a bracket, then the pieces between separators. Pieces
// the dictionary does not know stay as they are, so the result may be partly translated. Any
// language but 1 and 2 returns the stored name.
std::u16string TranslateGoodsName(std::string_view gbkName, int language, const CGoodsDictionary& dictionary) {
    std::u16string stored = CodePage::GbkToUtf16(gbkName);
    if (language != 1 && language != 2)
        return stored;
    std::u16string out;
    if (TranslateWhole(gbkName, language, dictionary, out))
        return out;
    // "name(part)": the front translated, the part kept.
    std::size_t open = stored.find(u'(');
    // The bracket must close the text and must not open it. For "tea(green)" the dictionary is
    // asked for "tea", and "(green)" is appended unchanged.
    if (open != std::u16string::npos && open > 0 && stored.back() == u')') {
        std::string front = CodePage::Utf16ToGbk(stored.substr(0, open));
        if (TranslateWhole(front, language, dictionary, out))
            return out + stored.substr(open);
    }
    // One comma anywhere makes commas the separator, so blanks then stay inside the pieces: "green
    // tea,cup" is looked up as "green tea" and "cup".
    const char16_t separator = stored.find(u',') != std::u16string::npos ? u',' : u' ';
    std::u16string joined;
    std::size_t at = 0;
    // Runs at least once, so a name without a separator is handled as a single piece. Separators
    // are put back as found, doubled ones included.
    for (;;) {
        std::size_t end = stored.find(separator, at);
        std::u16string part = stored.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        std::u16string translated;
        joined += TranslateWhole(CodePage::Utf16ToGbk(part), language, dictionary, translated) ? translated : part;
        if (end == std::u16string::npos)
            break;
        joined += separator;
        at = end + 1;
    }
    return joined;
}

std::u16string GoodsCode(std::string_view gbkName, const CGoodsDictionary& dictionary) {
    // The code itself is not tried as a key, so a name stored as a code gives an empty result
    // here, although TranslateGoodsName would find it.
    for (CGoodsDictionary::Key key : {CGoodsDictionary::Key::Name, CGoodsDictionary::Key::Alias})
        if (const GoodsEntry* e = dictionary.Find(key, gbkName))
            return CodePage::GbkToUtf16(e->code);
    return {};
}

std::array<std::u16string, kPrintFieldCount> PrintFieldValues(const ShipmentRecord& s, const PrintSetup& setup) {
    // Slots that are not assigned below remain empty strings. The indexes are the field numbers,
    // so moving a value changes which field it prints in.
    std::array<std::u16string, kPrintFieldCount> v;
    const bool label = setup.kind == FillKind::Label;
    const PartyTexts sender = SenderTexts(s, setup.parties);
    const PartyTexts recipient = RecipientTexts(s, setup.parties);
    const std::u16string destination = Gbk(s.cdes);

    std::u16string senderBlock = SenderBlock(setup.senderSection, sender, setup.kind);
    std::u16string recipientBlock = RecipientBlock(setup.recipientSection, recipient, destination, setup.kind);
    // The block, when the template has one, takes the place of the bare name; the recipient's slot
    // 8 works the same way.
    v[0] = senderBlock.empty() ? sender.name : senderBlock;
    v[1] = sender.unit;
    v[2] = sender.address;
    v[3] = DigitsRule(sender.phone);
    v[4] = sender.city;
    v[5] = DigitsRule(sender.postcode);
    v[6] = sender.province;
    v[7] = sender.country;
    v[8] = recipientBlock.empty() ? recipient.name : recipientBlock;
    v[9] = recipient.unit;
    v[10] = recipient.address;
    v[11] = DigitsRule(recipient.phone);
    v[12] = recipient.city;
    v[13] = DigitsRule(recipient.postcode);
    v[14] = recipient.province;
    v[15] = recipient.country;
    v[16] = FixedText(s.fweight, 3) + u"kg";
    v[17] = u"'" + NumberText(s.ddate.year) + u"-" + TwoDigits(s.ddate.month) + u"-" + TwoDigits(s.ddate.day);
    v[18] = Gbk(s.caddrfrom);
    v[19] = destination;
    v[26] = Gbk(s.cgoods);
    v[27] = Gbk(s.cpack);
    v[28] = Gbk(s.ctransnote);
    // The stored value counts hundredths: 1250 prints as 12.50. Dividing by 100.0 keeps the
    // fraction.
    v[29] = u"'" + FixedText(s.idvalue / 100.0, 2);
    v[30] = u"'" + FixedText(s.iivalue / 100.0, 2);
    v[31] = NumberText(s.iitem);
    // Outside this payment way the slot stays empty; a label still gets the amount in slot 41,
    // whatever the payment way.
    if (s.npayway == 2)
        v[32] = u"'" + FixedText(s.famount, 2);
    // A label shows the bare amount marked as text, while other kinds put the currency in front.
    // An amount below the threshold leaves the slot empty on both.
    if (label) {
        if (s.fgoodst >= 0.01)
            v[33] = u"'" + FixedText(s.fgoodst, 2);
    } else if (s.fgoodst > 0.001) {
        v[33] = Gbk(s.cmoney) + FixedText(s.fgoodst, 2);
    }
    v[34] = setup.account;
    if (label)
        v[41] = u"'" + FixedText(s.famount, 2);
    v[42] = DigitsRule(Gbk(s.cnum));
    v[43] = Gbk(s.cno);
    v[44] = Gbk(s.crno);
    v[45] = Gbk(s.cmark);
    // Decoded before the split: the stored form of a foreign-text address is Base64.
    std::array<std::u16string, 3> recipientLines = AddressLines(recipient.address);
    std::array<std::u16string, 3> senderLines = AddressLines(sender.address);
    // Slots 46 to 48 take the recipient's address lines, 49 to 51 the sender's.
    for (std::size_t i = 0; i < 3; ++i) {
        v[46 + i] = recipientLines[i];
        v[49 + i] = senderLines[i];
    }
    const std::u16string check = u"√";
    // Slots 53 and 80 change meaning with the kind. On a label they hold the type and payment
    // names; otherwise they are the first tick of a group of three, where 0 ticks the first, 1 the
    // second and 2 or more the third.
    if (label) {
        v[53] = setup.names.Type(s.nitemtype);
        v[80] = setup.names.Payment(s.npayway);
    } else {
        v[52] = setup.names.Type(s.nitemtype);
        v[53] = s.nitemtype == 0 ? check : u"";
        v[54] = s.nitemtype == 1 ? check : u"";
        v[55] = s.nitemtype >= 2 ? check : u"";
        v[80] = s.npayway == 0 ? check : u"";
        v[81] = s.npayway == 1 ? check : u"";
        v[82] = s.npayway >= 2 ? check : u"";
    }
    v[58] = Gbk(s.ccno);
    v[59] = Gbk(s.cdepart);
    v[60] = sender.email;
    v[61] = recipient.email;
    v[62] = DigitsRule(recipient.sms);
    v[64] = Gbk(s.creserve);
    v[67] = NumberText(s.ireserve);
    v[78] = Gbk(s.cpaydir);
    v[79] = FixedText(s.fweighed, 3) + u"kg";
    // Without base data, or when the destination is not found, slots 98 and 99 stay empty. The
    // lookup uses the field's own GBK bytes, not the decoded text.
    if (setup.baseData != nullptr) {
        if (const DestinationRecord* d = setup.baseData->Destinations().FindByName(FieldText(s.cdes))) {
            v[98] = CodePage::GbkToUtf16(d->code);
            v[99] = CodePage::GbkToUtf16(d->englishName);
        }
    }
    v[100] = DigitsRule(sender.sms);
    v[101] = u"'" + NumberText(s.iquantity);
    v[102] = u"'" + FixedText(s.igprice / 100.0, 2);
    v[103] = Gbk(s.cby1);
    v[104] = Gbk(s.cby2);
    v[105] = Gbk(s.cby3);
    v[106] = Gbk(s.cby4);
    v[107] = Gbk(s.cby5);
    // A cell takes at most 255 characters.
    for (std::u16string& value : v)
        if (value.size() > 255)
            value.resize(255);
    return v;
}

std::string QrText(std::u16string_view section, const ShipmentRecord& s, const CBaseData* baseData) {
    // Record texts read as GBK here, the foreign form included, and the
    // program's own type and payment names.
    ItemNames names;
    std::u16string code;
    std::u16string english;
    if (baseData != nullptr) {
        if (const DestinationRecord* d = baseData->Destinations().FindByName(FieldText(s.cdes))) {
            code = CodePage::GbkToUtf16(d->code);
            english = CodePage::GbkToUtf16(d->englishName);
        }
    }
    // The order must match QrMarkers() position by position, as the loop below pairs them by
    // index. A value left out of this list would still compile and shift all those after it.
    // Numbers carry no apostrophe here, since the result does not go into a cell.
    const std::array<std::u16string, kQrMarkerCount> values = {
        Gbk(s.cnum),      Gbk(s.cdes),       Gbk(s.czefkind),   names.Type(s.nitemtype),
        NumberText(s.iitem), FixedText(s.fweight, 3), Gbk(s.csname), Gbk(s.csunit),
        Gbk(s.csaddr),    Gbk(s.csphone),    Gbk(s.cspost),     Gbk(s.cscountry),
        Gbk(s.csprovince), Gbk(s.cscity),    Gbk(s.csemail),    Gbk(s.cssms),
        Gbk(s.crname),    Gbk(s.crunit),     Gbk(s.craddr),     Gbk(s.crphone),
        Gbk(s.crpost),    Gbk(s.crcountry),  Gbk(s.crprovince), Gbk(s.crcity),
        Gbk(s.cremail),   Gbk(s.crsms),      Gbk(s.cgoods),     NumberText(s.iquantity),
        FixedText(s.igprice / 100.0, 2), Gbk(s.cpack), Gbk(s.ctransnote), FixedText(s.idvalue / 100.0, 2),
        FixedText(s.iivalue / 100.0, 2), Gbk(s.cmoney), Gbk(s.corigin), FixedText(s.fgoodst, 2),
        FixedText(s.fgoodsc, 2), names.Payment(s.npayway), code, english,
        Gbk(s.cmark),     u"",
    };
    // A record text that itself looks like a marker is not replaced by a later pass.
    MarkedText text(section);
    for (int i = 0; i < kQrMarkerCount; ++i)
        text.Replace(U(QrMarkers()[static_cast<std::size_t>(i)]), values[static_cast<std::size_t>(i)]);
    return CodePage::Utf16ToGbk(text.Text());
}

BarcodeSize ReadBarcodeSize(const CPrintTemplate& t, std::string_view utf8Stem, int variant) {
    const std::string suffix = variant > 1 ? std::to_string(variant) : std::string();
    // Variant 2 reads the stem followed by "宽2". Variant 1 has no suffix and cannot pick up that
    // line, because FindOptionLine skips a key followed by a digit.
    auto key = [&](const char* part) { return CodePage::Utf8ToGbk(std::string(utf8Stem) + part + suffix); };
    BarcodeSize size;
    size.direction = t.GetIntOption(key("方向"));
    int width = t.GetIntOption(key("宽"));
    // A missing width arrives as -1 and so becomes 0, like any width under 50.
    size.printedSize = width >= 50 ? width : 0;
    // Variants above 1 have no pixel width key of their own and reuse the printed width. Below 50,
    // or when missing, 150 is taken.
    int pixelWidth = variant > 1 ? width : t.GetIntOption(key("像素宽"));
    size.pixelWidth = pixelWidth < 50 ? 150 : pixelWidth;
    int pixelHeight = t.GetIntOption(key("像素高"));
    // Held between 20 and 140; a missing height (-1) ends up at 20.
    size.pixelHeight = pixelHeight < 20 ? 20 : pixelHeight > 140 ? 140 : pixelHeight;
    return size;
}

GoodsLinePlace WaybillGoodsLine(int k, int n, int m) {
    GoodsLinePlace place;
    if (m >= 1 && n >= 2 && k >= n / 2) {
        place.rowOffset = k - n / 2;
        place.columnShift = m;
    } else {
        place.rowOffset = k;
    }
    return place;
}

CLabelQueue::CLabelQueue(std::vector<int> records, int perSheet, bool pieceSequence)
    : m_records(std::move(records)), m_perSheet(perSheet < 1 ? 1 : perSheet), m_pieceSequence(pieceSequence) {}

std::string SafeFileStem(std::string_view gbkNumber) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = CodePage::GbkToUtf8(gbkNumber);
    // No other number can give a bare "~", because below it is followed by two hex digits.
    if (utf8.empty())
        return "~";
    std::string stem;
    stem.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass unchanged, so Chinese
        // text stays readable. "~" is not in the list and becomes "~7E", which keeps different
        // numbers from sharing a stem.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || byte >= 0x80;
        if (keep) {
            stem += c;
        } else {
            stem += '~';
            // "a/b" becomes "a~2Fb". Working on the unsigned byte keeps the shift and the index in
            // the range 0 to 15.
            stem += kHex[byte >> 4];
            stem += kHex[byte & 15];
        }
    }
    return stem;
}

} // namespace orvik
