/*
 * Builds stored-procedure calls from shipment records, wraps them in transaction envelopes, and
 * turns the server's answers into records, results or messages. AppendCall is the common core: the
 * add, modify and transfer job paths run through it, and the CallKind decides the procedure, the
 * leading id and the form of the line statements. The job path reads and adjusts the stored files
 * under the store lock; an accepted shipment then waits in the removal journal or leaves the files
 * directly, and EndRemovalBatch closes the batch. Fetch, modify and delete are split into an
 * envelope builder and a reply reader with a post between them. Their readers judge two numbers in
 * turn: the transport result, then the number at the start of the reply.
 */
#include "shipment/Upload.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "server/Envelope.h"
#include "server/TaggedShipment.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

constexpr int kTransactionVersion = 1;
// Adding and modifying share this operation; the server tells them apart by the procedure named in
// the call.
constexpr int kUploadOperation = 0;
constexpr int kDeleteOperation = 10;
constexpr int kFetchOperation = 11;
constexpr int kFetchVersion = 2;

constexpr std::string_view kPreEntryAdd = "cp_rec_pre_input_add_ec_exx";
constexpr std::string_view kRecordAdd = "cp_client_rec_add_ec_exx";
constexpr std::string_view kPreEntryModify = "cp_rec_pre_input_mod_ec_exx";
// Where the server puts the id of the record it creates.
constexpr std::string_view kNewRecordMark = "#1234567#";
// Sent as it is; what it means is the server's business.
constexpr std::string_view kFixedParameter = "*A\aB\aC\aD\a";

// The column lists of these heads are matched by position with the values AppendGoodsStatement and
// AppendPieceStatement write. A column added, dropped or moved here needs the same change there,
// since the statement is plain text and the compiler checks nothing.
constexpr std::string_view kPreEntryGoodsHead =
    "INSERT INTO orvik.dbo.rec_pre_input_goods(wpos,iid,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,"
    "cgcodec,fgcustom,fgcrate) select ";
constexpr std::string_view kRecordGoodsHead =
    "INSERT INTO orvik.dbo.client_rec_goods(wpos,irid,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,"
    "cgcodec,fgcustom,fgcrate) select ";
constexpr std::string_view kPreEntryPiecesHead =
    "INSERT INTO orvik.dbo.rec_pre_input_item(iid,ilong,iwidth,iheight,iweight,npercent,cno,famount,fcost,ibag,"
    "wpos,cgoods,iquantity,iprice,crno,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate) select ";
constexpr std::string_view kRecordPiecesHead =
    "INSERT INTO orvik.dbo.client_rec_weight_detail(irid,ilong,iwidth,iheight,iweight,npercent,cno,famount,fcost,"
    "ibag,wpos,cgoods,iquantity,iprice,crno,cnum,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate) select ";
// Joins the lines of one statement, so that a single INSERT carries them together.
constexpr std::string_view kUnionAll = " union all select ";

enum class CallKind { PreEntryAdd, RecordAdd, PreEntryModify };

// Numbers go into statements without the C library's locale: a decimal comma
// would end a parameter.
void AppendInt(std::string& out, long long value) { out += IntAscii(value); }

void AppendFixed(std::string& out, double value, int decimals) { out += FixedAscii(value, decimals); }

// Pads 0 to 9 with a zero: 3 gives "03", 12 stays "12". A negative value gets no padding.
void AppendTwoDigits(std::string& out, int value) {
    if (value >= 0 && value < 10)
        out += '0';
    AppendInt(out, value);
}

// The ranges leave out 0x7F and 0xFF. A single quote is 0x27, below both ranges, so a quote is not
// taken for the second half of a character.
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

// Single quotes do not survive in line texts: each becomes a back quote, in
// place. A double-byte character is stepped over whole; a lead byte without a
// trail byte is a character of its own, so a quote after it is still caught.
template <std::size_t N>
bool BackQuote(char (&field)[N]) {
    bool changed = false;
    // Bounded by the array size, so a field filled to its last byte without a terminator is not
    // read past its end.
    std::size_t length = strnlen(field, N);
    for (std::size_t i = 0; i < length;) {
        auto c = static_cast<unsigned char>(field[i]);
        // With only one byte left there is no room for a pair, and the lead byte is then handled
        // as a single character.
        if (CodePage::IsLeadByte(c) && i + 1 < length && IsTrailByte(static_cast<unsigned char>(field[i + 1]))) {
            i += 2;
            continue;
        }
        if (c == '\'') {
            field[i] = '`';
            changed = true;
        }
        ++i;
    }
    return changed;
}

template <class Line>
bool BackQuoteLine(Line& line) {
    bool changed = BackQuote(line.cgoods);
    // The non-short-circuiting |= matters: with || the remaining fields would be skipped, quotes
    // and all, once one field had changed.
    changed |= BackQuote(line.cgoodsa);
    changed |= BackQuote(line.cgcodea);
    changed |= BackQuote(line.cgcodeb);
    changed |= BackQuote(line.cgcodec);
    return changed;
}

// A line text inside a statement that is itself a quoted parameter: the
// quotes around it are doubled, the text has no quotes left, and the frame
// bytes are neutralised as in any other text.
template <std::size_t N>
void AppendLineText(std::string& out, const char (&field)[N]) {
    // Inside the outer parameter the text box is written as ''box''; the server undoubles the
    // quotes when it reads the parameter, and the statement then holds 'box'. The lines must have
    // gone through BackQuoteLine first.
    out += "''";
    out += EscapeSqlText(FieldText(field));
    out += "''";
}

// Writes one INSERT fed by a select per line, the lines numbered from 0 in wpos. Without goods
// nothing is written, head included, and the parameter around it becomes an empty text.
void AppendGoodsStatement(std::string& out, std::string_view head, std::string_view owner,
                          const std::vector<GoodsRecord>& goods) {
    for (std::size_t i = 0; i < goods.size(); ++i) {
        const GoodsRecord& g = goods[i];
        out += i == 0 ? head : kUnionAll;
        AppendInt(out, static_cast<long long>(i));
        out += ',';
        out += owner;
        out += ',';
        AppendLineText(out, g.cgoods);
        // Four quotes inside the quoted parameter are two in the statement: an empty cunit.
        out += ",'''',";
        AppendInt(out, g.iquantity);
        out += ',';
        AppendFixed(out, g.fprice, 2);
        out += ',';
        AppendLineText(out, g.cgoodsa);
        out += ',';
        AppendLineText(out, g.cgcodea);
        out += ',';
        AppendLineText(out, g.cgcodeb);
        out += ',';
        AppendLineText(out, g.cgcodec);
        out += ',';
        AppendFixed(out, g.fgcustom, 2);
        out += ',';
        AppendFixed(out, g.fgcrate, 4);
        out += ' ';
    }
}

// The piece counterpart of AppendGoodsStatement, with the owner as first column and the position
// further back. `record` changes three things together: the head, the position value and the
// number of empty texts after the price.
void AppendPieceStatement(std::string& out, bool record, std::string_view owner,
                          const std::vector<PieceRecord>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PieceRecord& p = pieces[i];
        out += i == 0 ? (record ? kRecordPiecesHead : kPreEntryPiecesHead) : kUnionAll;
        out += owner;
        for (int value : {p.ilong, p.iwidth, p.iheight, p.iweight, static_cast<int>(p.npercent)}) {
            out += ',';
            AppendInt(out, value);
        }
        // An empty cno, then zeros for famount, fcost and ibag; the position that follows is the
        // wpos column.
        out += ",'''',0,0,0,";
        // Shipment records take no line positions.
        AppendInt(out, record ? 0 : static_cast<long long>(i));
        out += ',';
        AppendLineText(out, p.cgoods);
        out += ',';
        AppendInt(out, p.iquantity);
        out += ',';
        AppendInt(out, p.iprice);
        // The record table has cnum after crno, the pre-entry table only crno, so a record needs
        // two empty texts here and a pre-entry one. With the wrong count the select no longer
        // matches its column list.
        out += record ? ",'''',''''," : ",'''',";
        AppendLineText(out, p.cgoodsa);
        out += ',';
        AppendLineText(out, p.cgcodea);
        out += ',';
        AppendLineText(out, p.cgcodeb);
        out += ',';
        AppendLineText(out, p.cgcodec);
        out += ',';
        AppendFixed(out, p.fgcustom, 2);
        out += ',';
        AppendFixed(out, p.fgcrate, 4);
    }
}

// The parameter list of a call, separated by commas.
class Parameters {
public:
    // Keeps a reference and writes straight into the caller's string, which therefore has to
    // outlive this object. Start it right after the opening bracket: the first parameter gets no
    // comma.
    explicit Parameters(std::string& out) : m_out(out) {}

    void Int(long long value) {
        Next();
        AppendInt(m_out, value);
    }
    void Fixed(double value, int decimals) {
        Next();
        AppendFixed(m_out, value, decimals);
    }
    // Operator text: escaped between single quotes.
    void Text(std::string_view gbk) {
        Next();
        m_out += '\'';
        m_out += EscapeSqlText(gbk);
        m_out += '\'';
    }
    template <std::size_t N>
    void Text(const char (&field)[N]) {
        Text(FieldText(field));
    }
    // Text that is already in its final form (the fixed parameter, a line
    // statement with its quotes doubled): only the quotes around it.
    std::string& OpenQuoted() {
        // Returns the very string the other methods write to, so the caller can append piece by
        // piece. CloseQuoted has to come before the next parameter, or its comma would land inside
        // the quoted text.
        Next();
        m_out += '\'';
        return m_out;
    }
    void CloseQuoted() { m_out += '\''; }

private:
    // Puts the comma before a parameter instead of after it, so the list needs no trimming at its
    // end, whichever parameter turns out to be the last.
    void Next() {
        if (!m_first)
            m_out += ',';
        m_first = false;
    }

    std::string& m_out;
    bool m_first = true;
};

// The parameters are positional, so the order of the calls on `p` is the procedure's signature and
// an empty value must still be sent to hold its place. Both refusals come before the first write:
// on false neither `out` nor the line vectors have changed.
bool AppendCall(std::string& out, CallKind kind, int serverId, const LoginState& login, const CBaseData& baseData,
                const ShipmentRecord& s, std::vector<GoodsRecord>& goods, std::vector<PieceRecord>& pieces) {
    if (FieldText(s.cdes).empty())
        return false;
    const ExpressKind* express = baseData.FindKindByName(FieldText(s.czefkind));
    if (express == nullptr)
        return false;
    for (GoodsRecord& g : goods)
        BackQuoteLine(g);
    for (PieceRecord& p : pieces)
        BackQuoteLine(p);

    const bool record = kind == CallKind::RecordAdd;
    out += "{?=CALL orvik.dbo.";
    out += kind == CallKind::PreEntryAdd ? kPreEntryAdd : record ? kRecordAdd : kPreEntryModify;
    out += '(';
    Parameters p(out);
    // Only the modify call has this leading id; the client number is the first parameter of both
    // add calls.
    if (kind == CallKind::PreEntryModify)
        p.Int(serverId);
    p.Int(login.clientNumber);
    p.Int(s.nitemtype);
    p.Int(s.nlanguage);
    // `date` is the call text itself, open between two quotes. Year 2024, month 3, day 7 gives
    // '2024.03.07', the layout whose byte positions ReadPreEntry relies on when it reads a date
    // back.
    std::string& date = p.OpenQuoted();
    AppendInt(date, s.ddate.year);
    date += '.';
    AppendTwoDigits(date, s.ddate.month);
    date += '.';
    AppendTwoDigits(date, s.ddate.day);
    p.CloseQuoted();
    p.Int(s.npayway);
    p.OpenQuoted() += kFixedParameter;
    p.CloseQuoted();
    // The record stores the name of the express kind; the server is sent the code found for it in
    // the base data.
    p.Text(express->code);
    p.Text(s.caddrfrom);
    p.Text(s.cdes);
    p.Text(s.cnum);
    p.Fixed(s.fweight, 3);
    p.Fixed(s.famount, 2);
    p.Text(s.csname);
    p.Text(s.crname);
    p.Text(s.crphone);
    p.Text(s.crunit);
    p.Text(s.crpost);
    p.Text(s.craddr);
    p.Text(s.crcountry);
    p.Text(s.crcity);
    p.Text(s.crprovince);
    p.Text(s.cmemo);
    p.Text(s.clwh);
    p.Fixed(s.fweighed, 3);
    p.Text(s.cgoods);
    p.Int(s.iquantity);
    p.Int(s.igprice);
    p.Text(s.cpack);
    p.Text(s.ctransnote);
    p.Int(s.idvalue);
    p.Int(s.iivalue);
    p.Text(s.cmoney);
    p.Text(s.csunit);
    p.Text(s.csaddr);
    p.Text(s.csphone);
    p.Text(s.cspost);
    p.Text(s.cscountry);
    p.Text(s.csprovince);
    p.Text(s.cscity);
    p.Text(s.cmark);
    p.Text(s.cpaydir);
    p.Text(s.corigin);
    p.Int(s.iitem);
    p.Text(std::string_view());
    // Both branches write exactly two parameters, so what follows keeps its position whatever the
    // way of payment.
    if (s.npayway == 2) { // collect: what to collect and what was settled
        p.Fixed(s.famount, 2);
        p.Fixed(s.fsettle, 2);
    } else {
        p.Int(0);
        p.Int(0);
    }
    p.Text(s.cssms);
    p.Fixed(s.fgoodst, 2);
    p.Fixed(s.fgoodsc, 2);
    p.Text(s.cdepart);
    p.Text(s.csemail);
    p.Text(s.cremail);
    p.Text(s.crsms);
    // An add without a transfer number repeats the waybill number in this place. A modify sends
    // the field as it stands, so a number the operator has emptied arrives empty.
    if (kind != CallKind::PreEntryModify && FieldText(s.cno).empty())
        p.Text(s.cnum);
    else
        p.Text(s.cno);
    p.Text(s.crno);
    p.Text(s.ccno);
    p.Text(s.creserve);
    p.Int(s.ireserve);
    p.Text(std::string_view()); // cspare
    p.Text(s.cby1);
    p.Text(s.cby2);
    p.Text(s.cby3);
    p.Text(s.cby4);
    p.Text(s.cby5);

    // The owner goes into the line statements without quotes, in the place of an integer.
    // Modifying record 512 gives goods lines starting "select 0,512,"; an add has no id yet and
    // writes "select 0,#1234567#," instead.
    std::string ownerText;
    if (kind == CallKind::PreEntryModify)
        AppendInt(ownerText, serverId);
    else
        ownerText = kNewRecordMark;
    // The two families of procedures differ in order: the record one takes pieces before goods,
    // then four zeros and an empty text; the pre-entry ones take goods before pieces and nothing
    // more. Swapping the two statements would still build a well-formed call.
    if (record) {
        AppendPieceStatement(p.OpenQuoted(), true, ownerText, pieces);
        p.CloseQuoted();
        AppendGoodsStatement(p.OpenQuoted(), kRecordGoodsHead, ownerText, goods);
        p.CloseQuoted();
        for (int i = 0; i < 4; ++i)
            p.Int(0);
        p.Text(std::string_view());
    } else {
        AppendGoodsStatement(p.OpenQuoted(), kPreEntryGoodsHead, ownerText, goods);
        p.CloseQuoted();
        AppendPieceStatement(p.OpenQuoted(), false, ownerText, pieces);
        p.CloseQuoted();
    }
    p.Text(s.cgoodsa);
    p.Text(s.cgcodea);
    p.Text(s.cgcodeb);
    p.Text(s.cgcodec);
    p.Fixed(s.fgcustom, 2);
    p.Fixed(s.fgcrate, 4);
    out += ")}";
    return true;
}

// The digits and the minus sign are ASCII, so widening them one by one gives the right UTF-16
// units.
std::u16string WithNumber(std::u16string_view text, int number) {
    std::u16string out(text);
    for (char c : std::to_string(number))
        out += static_cast<char16_t>(c);
    return out;
}

// Why the server refused a result number; the modify call knows -4 as "already
// processed", the upload job does not.
std::u16string RefusalText(int result, bool processedKnown) {
    // Numbers below -8 are shown with the number itself, -9 as "通讯错-9"; those from -8 up get a
    // fixed text.
    if (result < -8)
        return WithNumber(u"通讯错", result);
    switch (result) {
    case -4:
        if (processedKnown)
            return u"已经处理";
        break;
    case -3: return u"数据检查";
    case -2: return u"单号重复";
    case -1: return u"数据错误";
    default: break;
    }
    return u"未知错误";
}

// The size of `reply`, not its capacity, is the room offered for the answer, so callers size the
// vector before the call.
int Post(const ServerAddress& server, std::string_view envelope, std::vector<char>& reply) {
    return PostTransaction(GetServerHost(server), server.port, kTransactionPath, envelope, reply.data(),
                           static_cast<int>(reply.size()));
}

// Takes the size from the array itself. The qualified name inside is needed: unqualified, it would
// find this two-argument template first and hide the three-argument function.
template <std::size_t N>
void CopyBounded(char (&field)[N], std::string_view text) {
    ::orvik::CopyBounded(field, N, text);
}

// Fields of one line separated by TAB; false when the line has fewer. The last
// field ends at the next TAB too.
template <std::size_t N>
bool SplitFields(std::string_view line, std::array<std::string_view, N>& fields) {
    // For three fields, "a TAB b" is refused at the second field, while "a TAB b TAB c TAB d"
    // gives a, b and c and drops d. On false the first entries of `fields` may already be
    // overwritten, so they are not to be used.
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            if (i + 1 < N)
                return false;
            fields[i] = line;
        } else {
            fields[i] = line.substr(0, tab);
            line.remove_prefix(tab + 1);
        }
    }
    return true;
}

// Lines of a detail text, each ended by a line feed; reading stops when no
// more than `rest` bytes remain or a line lacks a field.
template <std::size_t N, class Fill>
void ReadDetailLines(std::string_view text, std::size_t rest, Fill fill) {
    // The fields are views into `text` and the array is reused from line to line, so `fill` has to
    // copy what it keeps.
    std::array<std::string_view, N> fields;
    while (text.size() > rest) {
        // A last line without a line feed is still read: `end` is then npos, substr takes the
        // whole remainder, and the check after `fill` ends the loop.
        std::size_t end = text.find('\n');
        if (!SplitFields(text.substr(0, end), fields))
            return;
        fill(fields);
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

#define ORVIK_TEXT_TAG ORVIK_SHIPMENT_TEXT_TAG
// Pairs a tag of the reply with the record field its text goes to. Numbers, the date and the two
// line lists are not in the table; ReadPreEntry fetches those itself.
constexpr ShipmentTextTag kTextTags[] = {
    ORVIK_TEXT_TAG("ZEFKIND", czefkind),   ORVIK_TEXT_TAG("ADDRFROM", caddrfrom),
    ORVIK_TEXT_TAG("DES", cdes),           ORVIK_TEXT_TAG("NUM", cnum),
    ORVIK_TEXT_TAG("RNO", crno),           ORVIK_TEXT_TAG("DEPART", cdepart),
    ORVIK_TEXT_TAG("SNAME", csname),       ORVIK_TEXT_TAG("SUNIT", csunit),
    ORVIK_TEXT_TAG("SADDR", csaddr),       ORVIK_TEXT_TAG("SPHONE", csphone),
    ORVIK_TEXT_TAG("SPOST", cspost),       ORVIK_TEXT_TAG("SCOUNTRY", cscountry),
    ORVIK_TEXT_TAG("SPROVINCE", csprovince), ORVIK_TEXT_TAG("SCITY", cscity),
    ORVIK_TEXT_TAG("SEMAIL", csemail),     ORVIK_TEXT_TAG("SSMS", cssms),
    ORVIK_TEXT_TAG("RNAME", crname),       ORVIK_TEXT_TAG("RUNIT", crunit),
    ORVIK_TEXT_TAG("RADDR", craddr),       ORVIK_TEXT_TAG("RPHONE", crphone),
    ORVIK_TEXT_TAG("RPOST", crpost),       ORVIK_TEXT_TAG("RCOUNTRY", crcountry),
    ORVIK_TEXT_TAG("RPROVINCE", crprovince), ORVIK_TEXT_TAG("RCITY", crcity),
    ORVIK_TEXT_TAG("REMAIL", cremail),     ORVIK_TEXT_TAG("RSMS", crsms),
    ORVIK_TEXT_TAG("MARK", cmark),         ORVIK_TEXT_TAG("MEMO", cmemo),
    ORVIK_TEXT_TAG("LWH", clwh),           ORVIK_TEXT_TAG("GOODS", cgoods),
    ORVIK_TEXT_TAG("PACK", cpack),         ORVIK_TEXT_TAG("TRANSNOTE", ctransnote),
    ORVIK_TEXT_TAG("MONEY", cmoney),       ORVIK_TEXT_TAG("PAYDIR", cpaydir),
    ORVIK_TEXT_TAG("ORIGIN", corigin),     ORVIK_TEXT_TAG("NO", cno),
    ORVIK_TEXT_TAG("CNO", ccno),           ORVIK_TEXT_TAG("CRESERVE", creserve),
    ORVIK_TEXT_TAG("BY1", cby1),           ORVIK_TEXT_TAG("BY2", cby2),
    ORVIK_TEXT_TAG("BY3", cby3),           ORVIK_TEXT_TAG("BY4", cby4),
    ORVIK_TEXT_TAG("BY5", cby5),           ORVIK_TEXT_TAG("GOODSA", cgoodsa),
    ORVIK_TEXT_TAG("GCODEA", cgcodea),     ORVIK_TEXT_TAG("GCODEB", cgcodeb),
    ORVIK_TEXT_TAG("GCODEC", cgcodec),
};
#undef ORVIK_TEXT_TAG

// The tagged pre-entry record in `reply` (changed: text fields are cut in place).
void ReadPreEntry(char* reply, int id, int what, FetchedShipment& out) {
    ShipmentRecord& r = out.record;
    r.iid = id;
    // Every field is located before any is cut: a cut ends the reply text early
    // for every search after it.
    auto integer = [&](std::string_view name) { return TagInt(reply, OpeningMarker(name)); };
    auto real = [&](std::string_view name) { return TagReal(reply, OpeningMarker(name)); };
    r.nitemtype = static_cast<std::uint8_t>(integer("ITEMTYPE"));
    r.nlanguage = static_cast<std::uint8_t>(integer("LANGUAGE"));
    r.npayway = static_cast<std::uint8_t>(integer("PAYWAY"));
    r.iquantity = integer("QUANTITY");
    r.igprice = integer("GPRICE");
    r.idvalue = integer("DVALUE");
    r.iivalue = integer("IVALUE");
    r.iitem = integer("ITEM");
    r.ireserve = integer("IRESERVE");
    r.fweight = real("WEIGHT");
    r.famount = real("AMOUNT");
    r.fgoodst = real("GOODST");
    r.fgoodsc = real("GOODSC");
    r.fgcustom = real("GCUSTOM");
    r.fgcrate = real("GCRATE");

    constexpr std::string_view kExtra[] = {"DATE", "GOODSITEM_DETAIL", "WEIGHT_DETAIL"};
    std::array<char*, 3> extra{};
    // Must stay after the numeric reads above, because this call cuts the reply. The entries of
    // `extra` follow the order of kExtra, so a name inserted there shifts the three assignments
    // below.
    ReadTaggedTexts(reply, kTextTags, r, kExtra, extra);
    char* date = extra[0];
    char* goods = extra[1];
    char* pieces = extra[2];

    if (date != nullptr) {
        // Year at the start, month from the sixth byte, day from the ninth; a
        // shorter text leaves the missing parts 0.
        std::string_view text(date);
        // "2024.03.07" gives 2024 from the start, 3 from "03.07" and 7 from "07". "2024.03" has
        // seven bytes, enough for the month but not for the day, which becomes 0.
        r.ddate.year = static_cast<std::uint16_t>(LeadingInt(text));
        r.ddate.month = static_cast<std::uint8_t>(text.size() > 5 ? LeadingInt(text.substr(5)) : 0);
        r.ddate.day = static_cast<std::uint8_t>(text.size() > 8 ? LeadingInt(text.substr(8)) : 0);
    }

    // With `what` 1 only the goods are read, with 10 only the pieces, with 11 both.
    if (what % 10 != 0 && goods != nullptr) {
        // A goods line has eleven fields; those at index 2 and 6 are received but not kept. The
        // number must stay the full count of fields used, as SplitFields refuses a shorter line
        // and that ends the reading.
        ReadDetailLines<11>(goods, 3, [&](const std::array<std::string_view, 11>& f) {
            GoodsRecord& g = out.goods.emplace_back();
            g = GoodsRecord{};
            // The id is the line's place in the fetched list, counted from 1, since emplace_back
            // has already made the vector longer; the owner is the server's id of the pre-entry.
            g.id = static_cast<std::int32_t>(out.goods.size());
            g.ownerId = id;
            g.iquantity = LeadingInt(f[0]);
            g.fprice = LeadingReal(f[1]);
            CopyBounded(g.cgoods, f[3]);
            g.fgcustom = LeadingReal(f[4]);
            g.fgcrate = LeadingReal(f[5]);
            CopyBounded(g.cgoodsa, f[7]);
            CopyBounded(g.cgcodea, f[8]);
            CopyBounded(g.cgcodeb, f[9]);
            CopyBounded(g.cgcodec, f[10]);
        });
    }
    if (what / 10 % 10 != 0 && pieces != nullptr) {
        // A piece line has sixteen fields, of which index 7 and 11 are not kept. The limit of 10
        // remaining bytes is that of this list; the goods use 3.
        ReadDetailLines<16>(pieces, 10, [&](const std::array<std::string_view, 16>& f) {
            PieceRecord& p = out.pieces.emplace_back();
            p = PieceRecord{};
            p.id = static_cast<std::int32_t>(out.pieces.size());
            p.ownerId = id;
            p.ilong = LeadingInt(f[0]);
            p.iwidth = LeadingInt(f[1]);
            p.iheight = LeadingInt(f[2]);
            p.iweight = LeadingInt(f[3]);
            p.npercent = static_cast<std::uint8_t>(LeadingInt(f[4]));
            p.iquantity = LeadingInt(f[5]);
            p.iprice = LeadingInt(f[6]);
            CopyBounded(p.cgoods, f[8]);
            p.fgcustom = LeadingReal(f[9]);
            p.fgcrate = LeadingReal(f[10]);
            CopyBounded(p.cgoodsa, f[12]);
            CopyBounded(p.cgcodea, f[13]);
            CopyBounded(p.cgcodeb, f[14]);
            CopyBounded(p.cgcodec, f[15]);
        });
    }
}

} // namespace

std::optional<std::string> BuildAddCall(const LoginState& login, const CBaseData& baseData,
                                        const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                                        std::vector<PieceRecord>& pieces) {
    std::string call;
    CallKind kind = login.memberType == 1 ? CallKind::RecordAdd : CallKind::PreEntryAdd;
    // The 0 stands in for a server id that does not exist yet; the add kinds do not write it.
    if (!AppendCall(call, kind, 0, login, baseData, shipment, goods, pieces))
        return std::nullopt;
    return call;
}

std::optional<std::string> BuildModifyCall(int serverId, const LoginState& login, const CBaseData& baseData,
                                           const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                                           std::vector<PieceRecord>& pieces) {
    std::string call;
    if (!AppendCall(call, CallKind::PreEntryModify, serverId, login, baseData, shipment, goods, pieces))
        return std::nullopt;
    return call;
}

bool BuildUploadEnvelope(UploadSource& source, int iid, std::string& envelope) {
    envelope.clear();
    // Held until the function returns, because `shipment` and the line pointers refer to stored
    // records, and the direct removal of a shipment takes the same lock before it changes the
    // files.
    std::lock_guard lock(source.storeLock);
    // Accepted already and waiting for the batch's compaction: as good as gone.
    if (source.journal && source.journal->IsPending(iid))
        return false;
    ShipmentRecord* shipment = source.shipments.RecordById(iid);
    // AppendCall makes the same tests, but here they come before the number is completed and the
    // lines are changed, so a shipment refused for these reasons leaves the stored data as it was.
    if (shipment == nullptr || FieldText(shipment->cdes).empty() ||
        source.baseData.FindKindByName(FieldText(shipment->czefkind)) == nullptr)
        return false;
    // Comes before AppendCall, which reads cnum, so the number sent is the completed one. The file
    // is flushed only when the record changed.
    if (ResolvePlaceholder(source.numbering, std::span<char>(shipment->cnum)))
        source.shipments.Flush();

    // The back quotes go into the stored lines: what was sent is what stays.
    std::vector<GoodsRecord> goods;
    bool goodsChanged = false;
    // Walks from the owner's first line to the first line of another owner, so it depends on the
    // lines of one shipment lying side by side. A negative index means no lines, and the loop does
    // not start.
    for (int i = source.goods.IndexOfOwner(iid); i >= 0 && i < source.goods.GetCount(); ++i) {
        GoodsRecord* line = source.goods.RecordAt(i);
        if (line->ownerId != iid)
            break;
        goodsChanged |= BackQuoteLine(*line);
        // Copied after the quotes are replaced, so AppendCall works on the same text as the file
        // and its own pass finds nothing left to change.
        goods.push_back(*line);
    }
    std::vector<PieceRecord> pieces;
    bool piecesChanged = false;
    for (int i = source.pieces.IndexOfOwner(iid); i >= 0 && i < source.pieces.GetCount(); ++i) {
        PieceRecord* line = source.pieces.RecordAt(i);
        if (line->ownerId != iid)
            break;
        piecesChanged |= BackQuoteLine(*line);
        pieces.push_back(*line);
    }
    if (goodsChanged)
        source.goods.Flush();
    if (piecesChanged)
        source.pieces.Flush();

    envelope += EnvelopeHead(source.login, kTransactionVersion, kUploadOperation, iid, 1);
    CallKind kind = source.login.memberType == 1 ? CallKind::RecordAdd : CallKind::PreEntryAdd;
    if (!AppendCall(envelope, kind, 0, source.login, source.baseData, *shipment, goods, pieces)) {
        envelope.clear();
        return false;
    }
    envelope += "\a</DATA>\n";
    // The text and its terminator must fit the job's buffer, as the server
    // side expects of an upload.
    if (envelope.size() >= CTransferJob::kEnvelopeSize) {
        // The longest envelope that passes is one byte shorter than the buffer. A completed number
        // and the back quotes stay in the files even when the envelope is refused here.
        envelope.clear();
        return false;
    }
    return true;
}

CTransferJob::Builder MakeUploadBuilder(UploadSource& source) {
    // Captures the source by reference, so a journal or numbering set after the builder was made
    // is still seen at the next build.
    return [&source](CTransferJob&, int record, std::string& envelope) {
        return BuildUploadEnvelope(source, record, envelope);
    };
}

std::u16string UploadResultText(int result) {
    if (result > 0)
        return {};
    return RefusalText(result, false);
}

std::shared_ptr<CRemovalJournal> OpenRemovalJournal(const CShipmentFile& shipments) {
    if (!shipments.IsOpen())
        return nullptr;
    auto journal = std::make_shared<CRemovalJournal>();
    if (!journal->Open(CRemovalJournal::PathBeside(shipments)))
        return nullptr;
    return journal;
}

bool RemoveAcceptedShipment(UploadSource& source, int iid, bool batch) {
    if (iid <= 0)
        return false;
    // The journal has a lock of its own: a compaction holding the store lock
    // on the writer thread does not hold up the results.
    if (batch && source.journal && !source.journal->IsPending(iid) && source.journal->Record(iid))
        return true;
    // Reached when the id was pending already or could not be recorded. A pending id was counted
    // by an earlier call, hence false; an id that is still not pending falls through to the direct
    // removal below.
    if (batch && source.journal && source.journal->IsPending(iid))
        return false; // reported again
    // No journal to wait in: the shipment leaves the files now.
    std::lock_guard lock(source.storeLock);
    // Asked before the removal, which would make the answer false.
    bool present = source.shipments.IndexOfId(iid) >= 0;
    source.shipments.RemoveById(iid);
    // Lines are removed by owner whether or not the shipment itself was found, so none stay behind
    // without their shipment.
    source.goods.RemoveByOwner(iid);
    source.pieces.RemoveByOwner(iid);
    source.shipments.Flush();
    source.goods.Flush();
    source.pieces.Flush();
    return present;
}

void EndRemovalBatch(UploadSource& source, bool inBackground) {
    if (source.journal && inBackground) {
        CompactAcceptedInBackground(*source.journal, source.shipments, source.goods, source.pieces,
                                    source.storeLock);
        return;
    }
    // Has to come before the lock is taken: waiting for the writer while holding the lock it needs
    // would never end.
    if (source.journal)
        source.journal->JoinWriter(); // it takes the store lock
    std::lock_guard lock(source.storeLock);
    if (source.journal)
        CompactAccepted(*source.journal, source.shipments, source.goods, source.pieces);
    // Done with or without a journal, and still under the lock, so deferred syncing ends for the
    // three files together.
    source.shipments.SetSyncDeferred(false);
    source.goods.SetSyncDeferred(false);
    source.pieces.SetSyncDeferred(false);
}

bool IsRemovalPending(UploadSource& source, int iid) { return source.journal && source.journal->IsPending(iid); }

std::string FetchUploadedEnvelope(const LoginState& login, int id) {
    return Envelope(login, kFetchVersion, kFetchOperation, id, 1, "..");
}

int ReadFetchedUploaded(int result, char* reply, int id, FetchedShipment& out, int what, Prompt& prompt) {
    // Cleared before the checks, so after a failure the caller finds an empty result and not the
    // data of an earlier fetch.
    out = FetchedShipment{};
    if (result <= 0) {
        prompt.Message(WithNumber(u"与服务器通讯失败。返回值：", result));
        return -1;
    }
    // Only a negative number counts as a refusal; with 0 or more the reply is read as a tagged
    // record.
    int answer = LeadingInt(reply);
    if (answer < 0) {
        prompt.Message(WithNumber(u"查询失败。返回值：", answer));
        return -1;
    }
    ReadPreEntry(reply, id, what, out);
    return id;
}

int FetchUploaded(const LoginState& login, const ServerAddress& server, int id, FetchedShipment& out, int what,
                  Prompt& prompt) {
    std::vector<char> reply(kFetchReplySize, 0);
    int result = Post(server, FetchUploadedEnvelope(login, id), reply);
    // The reply is cut in place while it is read, and what `out` keeps is copied into its own
    // fields, so the buffer may go when this returns.
    return ReadFetchedUploaded(result, reply.data(), id, out, what, prompt);
}

std::optional<std::string> ModifyUploadedEnvelope(const LoginState& login, const CBaseData& baseData, int serverId,
                                                  const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                                                  std::vector<PieceRecord>& pieces, Prompt& prompt) {
    // Tested ahead of AppendCall to give an unknown express kind its own message. An empty
    // destination is then what is left for AppendCall to refuse, and it gets the general text
    // below.
    if (baseData.FindKindByName(FieldText(shipment.czefkind)) == nullptr) {
        prompt.Message(u"快递类别不存在。");
        return std::nullopt;
    }
    std::string envelope = EnvelopeHead(login, kTransactionVersion, kUploadOperation, serverId, 1);
    bool built = AppendCall(envelope, CallKind::PreEntryModify, serverId, login, baseData, shipment, goods, pieces);
    // Added even when the call was not built; the check that follows discards the whole envelope
    // in that case.
    envelope += "\a</DATA>\n";
    if (!built || envelope.size() >= CTransferJob::kEnvelopeSize) {
        // Not sent: as the upload job counts a shipment it cannot build.
        prompt.Message(u"修改失败。\r\n原因:" + RefusalText(-1, true));
        return std::nullopt;
    }
    return envelope;
}

bool ReadModifyUploadedReply(int result, const char* reply, Prompt& prompt) {
    if (result <= 0) {
        prompt.Message(WithNumber(u"与服务器通讯失败。返回值：", result));
        return false;
    }
    int answer = LeadingInt(reply);
    // An answer of 0 counts as success here, whereas UploadResultText treats a result of 0 as a
    // refusal.
    if (answer < 0) {
        prompt.Message(u"修改失败。\r\n原因:" + RefusalText(answer, true));
        return false;
    }
    return true;
}

bool ModifyUploaded(const LoginState& login, const ServerAddress& server, const CBaseData& baseData, int serverId,
                    const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                    std::vector<PieceRecord>& pieces, Prompt& prompt) {
    std::optional<std::string> envelope = ModifyUploadedEnvelope(login, baseData, serverId, shipment, goods, pieces,
                                                                 prompt);
    // The reason has been shown by the envelope builder, so no second message is given.
    if (!envelope)
        return false;
    std::vector<char> reply(kModifyReplySize, 0);
    int result = Post(server, *envelope, reply);
    return ReadModifyUploadedReply(result, reply.data(), prompt);
}

std::string DeleteUploadedEnvelope(const LoginState& login, int id) {
    // The id is written as a number, 512 ending the statement with "iid=512", so no quoting is
    // needed. The envelope itself carries a 1 in the place where the fetch puts the id; only the
    // statement says which pre-entry goes.
    std::string statement = "DELETE orvik.dbo.rec_pre_input WHERE iid=";
    AppendInt(statement, id);
    return Envelope(login, kTransactionVersion, kDeleteOperation, 1, 1, statement);
}

bool ReadDeleteUploadedReply(int result, std::string_view reply, Prompt& prompt) {
    if (result <= 0) {
        prompt.Message(WithNumber(u"与服务器通讯失败。返回值：", result));
        return false;
    }
    int answer = LeadingInt(reply);
    if (answer < 0) {
        prompt.Message(WithNumber(u"操作失败。返回值：", answer));
        return false;
    }
    return true;
}

bool DeleteUploaded(const LoginState& login, const ServerAddress& server, int id, Prompt& prompt) {
    if (id <= 0)
        return false;
    std::vector<char> reply(kDeleteReplySize, 0);
    int result = Post(server, DeleteUploadedEnvelope(login, id), reply);
    // The view ends at the first NUL, so the zeros filling the rest of the buffer are not part of
    // the reply.
    return ReadDeleteUploadedReply(result, std::string_view(reply.data()), prompt);
}

} // namespace orvik
