// Shipment upload: the add and modify calls byte for byte, their embedded line
// statements run by SQLite, the envelope builder's refusals and its lock, the
// result words, and the round trip through the stand-in server.

#include "shipment/Upload.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "server/Login.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The DATA text of an envelope: between "<DATA>" and the closing BEL and tag.
std::string DataOf(const std::string& envelope) {
    // Both ends are checked before cutting. A text that is no envelope records a failure and gives
    // an empty result, so the calling test goes on and shows its own mismatch too.
    std::size_t begin = envelope.find("<DATA>");
    const std::string tail = "\a</DATA>\n";
    if (begin == std::string::npos || envelope.size() < tail.size() ||
        envelope.compare(envelope.size() - tail.size(), tail.size(), tail) != 0) {
        ADD_FAILURE() << "not an envelope: " << envelope.substr(0, 200);
        return {};
    }
    // The 6 is the length of the opening tag. Taking the tail by length rather than searching for
    // a BEL matters because the data itself contains BEL characters, as in the parameter *A, B, C,
    // D.
    return envelope.substr(begin + 6, envelope.size() - tail.size() - begin - 6);
}

// The parameters of "{?=CALL orvik.dbo.NAME(p1,p2,...)}", split at the commas
// that stand outside quoted texts ('' inside a text is one quote).
std::vector<std::string> CallParameters(std::string_view call, std::string* procedure = nullptr) {
    std::size_t open = call.find('(');
    // The fixed start of a call is 18 characters long, so the procedure name lies between position
    // 18 and the opening parenthesis.
    if (call.substr(0, 18) != "{?=CALL orvik.dbo." || open == std::string_view::npos || !call.ends_with(")}")) {
        ADD_FAILURE() << "not a call: " << call.substr(0, 80);
        return {};
    }
    if (procedure)
        *procedure = std::string(call.substr(18, open - 18));
    // Three is subtracted for the opening parenthesis and the closing pair, leaving the bare list.
    std::string_view list = call.substr(open + 1, call.size() - open - 3);
    // The list starts with one empty parameter, to which characters are added; a comma opens the
    // next one. An empty list therefore counts as one parameter.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (quoted) {
            out.back() += c;
            // Two quotes in a row belong to the text and are copied as they are, both of them; a
            // single quote ends the text. The outer quotes are kept too. From 1,'a,''b' this gives
            // the two parameters 1 and 'a,''b', which Unquote can then decode.
            if (c == '\'') {
                if (i + 1 < list.size() && list[i + 1] == '\'')
                    out.back() += list[++i];
                else
                    quoted = false;
            }
        } else if (c == ',') {
            out.emplace_back();
        } else {
            quoted = c == '\'';
            out.back() += c;
        }
    }
    EXPECT_FALSE(quoted) << "a text runs past the end of the call";
    return out;
}

// A quoted parameter's text: the quotes around it dropped, doubled ones undone.
std::string Unquote(std::string_view parameter) {
    if (parameter.size() < 2 || parameter.front() != '\'' || parameter.back() != '\'') {
        ADD_FAILURE() << "not a text: " << parameter.substr(0, 80);
        return {};
    }
    std::string out;
    // The loop runs between the outer quotes and skips the second quote of each pair, so
    // 'O''Brien' becomes O'Brien. Exactly one level is undone: ''PA'' inside a statement comes out
    // as 'PA', a normal SQL text.
    for (std::size_t i = 1; i + 1 < parameter.size(); ++i) {
        out += parameter[i];
        if (parameter[i] == '\'')
            ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The shipment the byte-exact cases use: a distinct value in every field.

ShipmentRecord GoldenShipment(bool collect) {
    ShipmentRecord s{};
    s.ddate = {2025, 3, 7};
    s.nitemtype = 1;
    s.nlanguage = 2;
    // Pay way 2 makes the shipment a collect one. Only then do famount and fsettle appear again in
    // parameters 45 and 46; otherwise those two are 0, although fsettle is filled here in both
    // cases.
    s.npayway = collect ? 2 : 1;
    s.iquantity = 3;
    s.igprice = 450;
    s.idvalue = 2000;
    s.iivalue = 1500;
    s.iitem = 2;
    s.fweight = 1.5;
    s.famount = 12.5;
    s.fsettle = 10.0; // ignored unless the shipment is collect
    s.fweighed = 1.25;
    s.fgoodst = 5.5;
    s.fgoodsc = 1.75;
    SetFieldText(s.czefkind, G("国际快递"));
    SetFieldText(s.caddrfrom, "HANGZHOU");
    SetFieldText(s.cdes, G("北京"));
    // The transfer number cno is left empty on purpose of the cases: an add call then sends this
    // number in its place, a modify call sends an empty text.
    SetFieldText(s.cnum, "K1000000123");
    SetFieldText(s.crno, "RNO");
    SetFieldText(s.cdepart, "DEPT");
    SetFieldText(s.csname, "O'Brien");
    SetFieldText(s.csunit, "SUNIT");
    SetFieldText(s.csaddr, "SADDR");
    SetFieldText(s.csphone, "SPHONE");
    SetFieldText(s.cspost, "310000");
    SetFieldText(s.cscountry, "SCOUNTRY");
    SetFieldText(s.csprovince, "SPROV");
    SetFieldText(s.cscity, "SCITY");
    SetFieldText(s.csemail, "s@x");
    SetFieldText(s.cssms, "SSMS");
    // Stored with a leading BEL, this text goes out with the byte 06 in front instead, as the
    // expected parameters spell out.
    SetFieldText(s.crname, "\aQUJD"); // the foreign-text form
    SetFieldText(s.crunit, "ACME");
    SetFieldText(s.craddr, "1 Road");
    SetFieldText(s.crphone, "13800138000");
    SetFieldText(s.crpost, "100000");
    SetFieldText(s.crcountry, "CN-C");
    SetFieldText(s.crprovince, "BJ-PROV");
    SetFieldText(s.crcity, "BJ-CITY");
    SetFieldText(s.cremail, "r@x");
    SetFieldText(s.crsms, "RSMS");
    SetFieldText(s.cmark, "MARK");
    // A quote at the very start of a text puts three quotes in a row on the wire: the opening one
    // and the doubled one.
    SetFieldText(s.cmemo, "'quoted");
    SetFieldText(s.clwh, "10*20*30");
    SetFieldText(s.cgoods, "BOOKS");
    SetFieldText(s.cpack, "BOX");
    SetFieldText(s.ctransnote, "NOTE");
    SetFieldText(s.cmoney, "CNY");
    SetFieldText(s.cpaydir, "PP");
    SetFieldText(s.corigin, "CN");
    SetFieldText(s.ccno, "CCNO");
    SetFieldText(s.creserve, "CRES");
    s.ireserve = 9;
    SetFieldText(s.cby1, "B1");
    SetFieldText(s.cby2, "B2");
    SetFieldText(s.cby3, "B3");
    SetFieldText(s.cby4, "B4");
    SetFieldText(s.cby5, "B5");
    SetFieldText(s.cgoodsa, "ALIAS");
    SetFieldText(s.cgcodea, "GA");
    SetFieldText(s.cgcodeb, "GB");
    SetFieldText(s.cgcodec, "GC");
    s.fgcustom = 3.5;
    s.fgcrate = 0.13;
    return s;
}

// Three lines are built and then cut to the first n, so the cases share their data; n is meant to
// be 0 to 3. The first line has its texts filled except the unit, the second leaves the optional
// ones empty, and the third puts a quote into the alias instead of the name.
std::vector<GoodsRecord> GoldenGoods(std::size_t n) {
    std::vector<GoodsRecord> lines(3);
    for (GoodsRecord& g : lines)
        g = GoodsRecord{};
    SetFieldText(lines[0].cgoods, "Pen's");
    lines[0].iquantity = 2;
    lines[0].fprice = 1.5;
    SetFieldText(lines[0].cgoodsa, "PA");
    SetFieldText(lines[0].cgcodea, "A1");
    SetFieldText(lines[0].cgcodeb, "B1");
    SetFieldText(lines[0].cgcodec, "C1");
    lines[0].fgcustom = 0.5;
    lines[0].fgcrate = 0.1;
    SetFieldText(lines[1].cgoods, G("书"));
    lines[1].iquantity = 1;
    lines[1].fprice = 10;
    SetFieldText(lines[2].cgoods, "INK");
    lines[2].iquantity = 5;
    lines[2].fprice = 0.99;
    SetFieldText(lines[2].cgoodsa, "I'A");
    lines[2].fgcrate = 0.0625;
    lines.resize(n);
    return lines;
}

// Works like GoldenGoods. The three lines differ in what is missing: the second has no percent and
// no codes, the third no name, quantity or price, so zeros and empty texts have to appear in their
// places instead of being left out.
std::vector<PieceRecord> GoldenPieces(std::size_t n) {
    std::vector<PieceRecord> lines(3);
    for (PieceRecord& p : lines)
        p = PieceRecord{};
    lines[0].ilong = 40;
    lines[0].iwidth = 30;
    lines[0].iheight = 20;
    lines[0].iweight = 3000;
    lines[0].npercent = 100;
    lines[0].iquantity = 2;
    lines[0].iprice = 150;
    SetFieldText(lines[0].cgoods, "PC'1");
    SetFieldText(lines[0].cgoodsa, "X");
    SetFieldText(lines[0].cgcodea, "CA");
    SetFieldText(lines[0].cgcodeb, "CB");
    SetFieldText(lines[0].cgcodec, "CC");
    lines[0].fgcustom = 1;
    lines[0].fgcrate = 0.05;
    lines[1].ilong = lines[1].iwidth = lines[1].iheight = 10;
    lines[1].iweight = 500;
    lines[1].iquantity = 1;
    lines[1].iprice = 99;
    SetFieldText(lines[1].cgoods, G("笔"));
    lines[2].ilong = 1;
    lines[2].iwidth = 2;
    lines[2].iheight = 3;
    lines[2].iweight = 4;
    lines[2].npercent = 50;
    lines.resize(n);
    return lines;
}

// What the server must receive for the golden shipment, written out by hand.
const std::string kHead1to4 = "1001,1,2,'2025.03.07',";
// The names of the parts count parameters from 1. Number 5 is the pay way, 45 and 46 the collect
// amounts, 54 the transfer number, and ExpectedCall puts these in between. The express kind
// appears as its code E05 although the record holds the name, and weights have three decimals
// where amounts have two.
const std::string kHead6to44 =
    ",'*A\aB\aC\aD\a','E05','HANGZHOU','北京','K1000000123',1.500,12.50,'O''Brien','\x06" "QUJD','13800138000',"
    "'ACME','100000','1 Road','CN-C','BJ-CITY','BJ-PROV','''quoted','10*20*30',1.250,'BOOKS',3,450,'BOX','NOTE',"
    "2000,1500,'CNY','SUNIT','SADDR','SPHONE','310000','SCOUNTRY','SPROV','SCITY','MARK','PP','CN',2,''";
const std::string kHead47to53 = ",'SSMS',5.50,1.75,'DEPT','s@x','r@x','RSMS',";
const std::string kHead55to64 = ",'RNO','CCNO','CRES',9,'','B1','B2','B3','B4','B5'";
// Six closing parameters shared by the three procedures. The rate is written with four decimals,
// so 0.13 becomes 0.1300, while the amount before it has two.
const std::string kTail = ",'ALIAS','GA','GB','GC',3.50,0.1300";

// The statement is itself a quoted parameter, so its quotes are doubled: a text shows as ''PA''
// and an empty one as four quotes. The quote of Pen's has become a back quote, which needs no
// doubling. #1234567# holds the place of the record id that is not known before the insert.
const std::string kPreEntryGoods1 =
    "INSERT INTO orvik.dbo.rec_pre_input_goods(wpos,iid,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,"
    "cgcodec,fgcustom,fgcrate) select 0,#1234567#,''Pen`s'','''',2,1.50,''PA'',''A1'',''B1'',''C1'',0.50,0.1000 ";
// Same columns and values as the pre-entry statement; only the table and the name of the owner
// column, irid, differ. The further lines can therefore be shared.
const std::string kRecordGoods1 =
    "INSERT INTO orvik.dbo.client_rec_goods(wpos,irid,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,"
    "cgcodec,fgcustom,fgcrate) select 0,#1234567#,''Pen`s'','''',2,1.50,''PA'',''A1'',''B1'',''C1'',0.50,0.1000 ";
// A goods line ends with a space and the next begins with one, so two spaces stand between them.
// The piece statements have a single space there. The comparison is by bytes, so the difference
// counts.
const std::string kGoods2and3 =
    " union all select 1,#1234567#,''书'','''',1,10.00,'''','''','''','''',0.00,0.0000 "
    " union all select 2,#1234567#,''INK'','''',5,0.99,''I`A'','''','''','''',0.00,0.0625 ";
const std::string kPreEntryPieces1 =
    "INSERT INTO orvik.dbo.rec_pre_input_item(iid,ilong,iwidth,iheight,iweight,npercent,cno,famount,fcost,ibag,"
    "wpos,cgoods,iquantity,iprice,crno,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate) select "
    "#1234567#,40,30,20,3000,100,'''',0,0,0,0,''PC`1'',2,150,'''',''X'',''CA'',''CB'',''CC'',1.00,0.0500";
const std::string kPreEntryPieces2and3 =
    " union all select #1234567#,10,10,10,500,0,'''',0,0,0,1,''笔'',1,99,'''','''','''','''','''',0.00,0.0000"
    " union all select #1234567#,1,2,3,4,50,'''',0,0,0,2,'''',0,0,'''','''','''','''','''',0.00,0.0000";
// The shipment record form has one more column, cnum, sent as an empty text after crno, and its
// wpos is 0 in the three lines instead of counting up.
const std::string kRecordPieces1 =
    "INSERT INTO orvik.dbo.client_rec_weight_detail(irid,ilong,iwidth,iheight,iweight,npercent,cno,famount,fcost,"
    "ibag,wpos,cgoods,iquantity,iprice,crno,cnum,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate) select "
    "#1234567#,40,30,20,3000,100,'''',0,0,0,0,''PC`1'',2,150,'''','''',''X'',''CA'',''CB'',''CC'',1.00,0.0500";
const std::string kRecordPieces2and3 =
    " union all select #1234567#,10,10,10,500,0,'''',0,0,0,0,''笔'',1,99,'''','''','''','''','''','''',0.00,0.0000"
    " union all select #1234567#,1,2,3,4,50,'''',0,0,0,0,'''',0,0,'''','''','''','''','''','''',0.00,0.0000";

// The second text already holds lines two and three, so the counts that make sense are 0, 1 and 3.
std::string Lines(std::size_t n, const std::string& first, const std::string& more) {
    return n == 0 ? "" : n == 1 ? first : first + more;
}

// Puts the call together from the constants, still in UTF-8; callers convert the whole to GBK. A
// member type of 1 swaps the two statements, pieces before goods, and adds five fixed parameters
// behind them. A modify call puts the server id in front and the pre-entry order after it, so 72
// parameters become 73, against 77 for the shipment record.
std::string ExpectedCall(int memberType, std::size_t lines, bool collect, int modifyId = 0) {
    std::string head = kHead1to4 + (collect ? "2" : "1") + kHead6to44 + (collect ? ",12.50,10.00" : ",0,0") +
                       kHead47to53 + (modifyId ? "''" : "'K1000000123'") + kHead55to64;
    std::string goods = Lines(lines, memberType == 1 ? kRecordGoods1 : kPreEntryGoods1, kGoods2and3);
    std::string pieces = memberType == 1 ? Lines(lines, kRecordPieces1, kRecordPieces2and3)
                                         : Lines(lines, kPreEntryPieces1, kPreEntryPieces2and3);
    if (modifyId) {
        std::string id = std::to_string(modifyId);
        // The record exists already when it is modified, so its real id stands in the statements
        // where an add call has the placeholder.
        return "{?=CALL orvik.dbo.cp_rec_pre_input_mod_ec_exx(" + id + "," + head + ",'" +
               ReplaceAll(goods, "#1234567#", id) + "','" + ReplaceAll(pieces, "#1234567#", id) + "'" + kTail + ")}";
    }
    if (memberType == 1)
        return "{?=CALL orvik.dbo.cp_client_rec_add_ec_exx(" + head + ",'" + pieces + "','" + goods +
               "',0,0,0,0,''" + kTail + ")}";
    return "{?=CALL orvik.dbo.cp_rec_pre_input_add_ec_exx(" + head + ",'" + goods + "','" + pieces + "'" + kTail +
           ")}";
}

// The account demo and the number 77 are the values SetUp puts into login.account and
// login.workPeriod. ID is the local id for an add and the server id for a modify.
std::string ExpectedHead(int id) {
    return "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>0</OP><ID>" + std::to_string(id) +
           "</ID><NUMBER>1</NUMBER><LCID>2052</LCID><RAND>77</RAND><DATA>";
}

// An in-memory database with the four line tables, for an independent reading
// of the embedded statements.
class LineTables {
public:
    // The columns have no types, so SQLite keeps the values as the statement wrote them and
    // converts nothing by column. A statement that names a missing column, or has the wrong number
    // of values, fails in Exec.
    LineTables() {
        sqlite3_open(":memory:", &m_db);
        const char* goods = "(wpos,%s,cgoods,cunit,iquantity,fprice,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate)";
        // Both piece tables have a cnum column, though only the shipment record statement fills
        // it. In the pre-entry table it stays NULL, which PieceRowsOf makes visible.
        const char* pieces = "(%s,ilong,iwidth,iheight,iweight,npercent,cno,famount,fcost,ibag,wpos,cgoods,iquantity,"
                             "iprice,crno,cnum,cgoodsa,cgcodea,cgcodeb,cgcodec,fgcustom,fgcrate)";
        Exec("CREATE TABLE rec_pre_input_goods" + ReplaceAll(goods, "%s", "iid"));
        Exec("CREATE TABLE client_rec_goods" + ReplaceAll(goods, "%s", "irid"));
        Exec("CREATE TABLE rec_pre_input_item" + ReplaceAll(pieces, "%s", "iid"));
        Exec("CREATE TABLE client_rec_weight_detail" + ReplaceAll(pieces, "%s", "irid"));
    }
    ~LineTables() { sqlite3_close(m_db); }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
        // The message is allocated by SQLite and has to be freed with its own function; on success
        // the pointer is still null, which sqlite3_free accepts.
        sqlite3_free(error);
    }
    Rows Query(const std::string& sql) {
        Rows rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        // When the statement could not be prepared the pointer stays null. The loop is then
        // skipped and an empty result is returned beside the recorded failure.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                // NULL and an empty text both arrive as an empty string here. A query that has to
                // tell them apart must do so in its SQL.
                row.emplace_back(text ? text : "");
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

// A statement parameter as the server would run it: quotes undoubled once,
// the new record's id put in, the database prefix dropped.
std::string Runnable(const std::string& parameter, const std::string& newId) {
    // The quotes have to be undone first, since what comes out is the SQL text. SQLite does not
    // know names of three parts, so the prefix is removed. A modify call has its id filled in
    // already, and newId then replaces nothing.
    return ReplaceAll(ReplaceAll(Unquote(parameter), "#1234567#", newId), "orvik.dbo.", "");
}

Rows GoodsRowsOf(LineTables& db, const std::string& table, const std::string& owner) {
    // printf gives the numbers a fixed count of decimals, so the expected rows do not depend on
    // how SQLite prints 10 or 0.1. rowid follows the order of insertion, which makes the order of
    // the lines in the statement part of the check.
    return db.Query("SELECT wpos," + owner + ",cgoods,cunit,iquantity,printf('%.2f',fprice),cgoodsa,cgcodea,cgcodeb,"
                    "cgcodec,printf('%.2f',fgcustom),printf('%.4f',fgcrate) FROM " + table + " ORDER BY rowid");
}

Rows PieceRowsOf(LineTables& db, const std::string& table, const std::string& owner) {
    // coalesce turns a NULL cnum into a dash, so a column the statement did not name differs from
    // one it filled with an empty text.
    return db.Query("SELECT " + owner + ",ilong,iwidth,iheight,iweight,npercent,wpos,cgoods,iquantity,iprice,cgoodsa,"
                    "cgcodea,cgcodeb,cgcodec,printf('%.2f',fgcustom),printf('%.4f',fgcrate),cno,crno,"
                    "coalesce(cnum,'-') FROM " + table + " ORDER BY rowid");
}

// The golden lines as rows, read off their records by hand.
Rows ExpectedGoodsRows(const std::string& owner) {
    return {{"0", owner, "Pen`s", "", "2", "1.50", "PA", "A1", "B1", "C1", "0.50", "0.1000"},
            {"1", owner, G("书"), "", "1", "10.00", "", "", "", "", "0.00", "0.0000"},
            {"2", owner, "INK", "", "5", "0.99", "I`A", "", "", "", "0.00", "0.0625"}};
}

// With record set the rows are those of the shipment record table: wpos is 0 throughout and cnum
// is an empty text. Without it wpos counts 0, 1, 2 and cnum shows the dash for NULL.
Rows ExpectedPieceRows(const std::string& owner, bool record) {
    std::string cnum = record ? "" : "-"; // only shipment records name the column
    return {{owner, "40", "30", "20", "3000", "100", "0", "PC`1", "2", "150", "X", "CA", "CB", "CC", "1.00", "0.0500",
             "", "", cnum},
            {owner, "10", "10", "10", "500", "0", record ? "0" : "1", G("笔"), "1", "99", "", "", "", "", "0.00",
             "0.0000", "", "", cnum},
            {owner, "1", "2", "3", "4", "50", record ? "0" : "2", "", "0", "0", "", "", "", "", "0.00", "0.0000", "",
             "", cnum}};
}

// Switches LC_NUMERIC for the life of the guard.
class NumericLocale {
public:
    // The old name is copied into a string because a later setlocale call may overwrite the text
    // the pointer refers to. If the wanted locale is missing, the current one stays in force and
    // ok() is false.
    explicit NumericLocale(const char* name) : m_old(std::setlocale(LC_NUMERIC, nullptr)) {
        m_ok = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    // Restoring in the destructor also covers a test that leaves early through ASSERT or a skip,
    // so a decimal comma does not reach the tests that run after it.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

// ---------------------------------------------------------------------------

class UploadFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
        ASSERT_EQ(goods.Open(dir / "recgoods.dat"), 0);
        ASSERT_EQ(pieces.Open(dir / "recweight.dat"), 0);
        // The shipment's kind is stored by name and sent by code, so the base data must know the
        // name. The golden kind is the second entry, which makes a lookup that just takes the
        // first one show up as E01.
        base.LoadText("CD\nEMB\nE01\tEXP\nE05\t" + G("国际快递") + "\nEME\n\a", {});
        ASSERT_NE(base.FindKindByName(G("国际快递")), nullptr);
        login.account = "demo";
        login.workPeriod = 77;
        login.clientNumber = 1001;
        login.waybillCode = "K1";
        // Nothing listens on this port. A test that needs an exchange puts in the port of its own
        // server.
        server.port = test::ClosedPort();
    }
    // Makes a new source over the same files, login and lock on each call. The journal is not set
    // here; tests of batch removal open it themselves. Since the login is shared, a change of
    // memberType made before a build takes effect.
    UploadSource Source() { return {login, server, base, shipments, goods, pieces, storeLock,
                                    {login, server, 3, shipments, clock, {2000, 2000}}}; }

    int Store(ShipmentRecord s, std::vector<GoodsRecord> goodsLines = {}, std::vector<PieceRecord> pieceLines = {}) {
        // Append writes the new id into s, and the lines need it as ownerId, so the shipment goes
        // first. The records are taken by value: the caller's copies keep their ids, and only the
        // returned id leads to the stored ones.
        shipments.Append(&s);
        for (GoodsRecord& g : goodsLines) {
            g.id = 0;
            g.ownerId = s.iid;
            goods.Append(&g);
        }
        for (PieceRecord& p : pieceLines) {
            p.id = 0;
            p.ownerId = s.iid;
            pieces.Append(&p);
        }
        return s.iid;
    }
    // A refusal is recorded as a failure with the id, but the function still returns, so the
    // comparison in the caller fails too instead of the test stopping here.
    std::string Build(int iid) {
        UploadSource source = Source();
        std::string envelope;
        EXPECT_TRUE(BuildUploadEnvelope(source, iid, envelope)) << iid;
        return envelope;
    }
    // Tries the lock and gives it back at once. Called after a build or a removal has returned, it
    // shows that this path released the store, refusals included; a lock left behind would block
    // the next one to use the files.
    bool StoreIsFree() {
        if (!storeLock.try_lock())
            return false;
        storeLock.unlock();
        return true;
    }

    // Declared before the files so that it is destroyed after them.
    test::TempDir dir;
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
    CBaseData base;
    LoginState login;
    ServerAddress server;
    std::mutex storeLock;
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 7}};
};

struct GoldenCase {
    int memberType;
    std::size_t lines;
    bool collect;
};
// Both member types are paired with no line, one line and three lines, and the collect flag
// alternates, so the two orders of the statements are seen with and without collect amounts.
constexpr GoldenCase kGoldenCases[] = {
    {0, 0, false}, {0, 1, true}, {0, 3, false}, {1, 0, true}, {1, 1, false}, {1, 3, true},
};

// Runs the golden cases for two tests, which differ only in the locale in force. Storing and
// building come in as functions because the file objects belong to the fixture.
void ExpectGoldenEnvelopes(const std::function<int(const GoldenCase&)>& store,
                           const std::function<std::string(int)>& build, LoginState& login) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(testing::Message() << "member type " << c.memberType << ", " << c.lines << " lines"
                                        << (c.collect ? ", collect" : ""));
        // Has to be set before the build: the procedure, the tables and the order of the
        // statements are chosen by it.
        login.memberType = c.memberType;
        int iid = store(c);
        std::string envelope = build(iid);
        EXPECT_EQ(envelope, ExpectedHead(iid) + G(ExpectedCall(c.memberType, c.lines, c.collect)) + "\a</DATA>\n");
        std::string procedure;
        // Besides the comparison by bytes the call is split again. A comma or a quote that slips
        // out of a text changes the count, 72 for a pre-entry and 77 for a shipment record, whose
        // five fixed values make the difference.
        std::vector<std::string> parameters = CallParameters(DataOf(envelope), &procedure);
        EXPECT_EQ(parameters.size(), c.memberType == 1 ? 77u : 72u);
        EXPECT_EQ(procedure, c.memberType == 1 ? "cp_client_rec_add_ec_exx" : "cp_rec_pre_input_add_ec_exx");
    }
}

TEST_F(UploadFilesTest, GoldenAddEnvelopes) {
    auto store = [&](const GoldenCase& c) {
        return Store(GoldenShipment(c.collect), GoldenGoods(c.lines), GoldenPieces(c.lines));
    };
    ExpectGoldenEnvelopes(store, [&](int iid) { return Build(iid); }, login);
}

TEST_F(UploadFilesTest, NumbersIgnoreTheLocale) {
    // A number printed with the locale's comma would not just look wrong: 1,50 splits into two
    // parameters and shifts those after it. The guard stays alive for the whole test, so both
    // kinds of call are built under it.
    NumericLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50"); // the locale is in force
    auto store = [&](const GoldenCase& c) {
        return Store(GoldenShipment(c.collect), GoldenGoods(c.lines), GoldenPieces(c.lines));
    };
    ExpectGoldenEnvelopes(store, [&](int iid) { return Build(iid); }, login);
    std::vector<GoodsRecord> g = GoldenGoods(1);
    std::vector<PieceRecord> p = GoldenPieces(1);
    // The last golden case left memberType at 1, and the expected text is still the pre-entry one,
    // as for other modify calls.
    EXPECT_EQ(BuildModifyCall(555, login, base, GoldenShipment(false), g, p).value_or(""),
              G(ExpectedCall(0, 1, false, 555)));
}

TEST_F(UploadFilesTest, GoldenModifyCall) {
    for (int memberType : {0, 1}) { // the modify call is the pre-entry one for every member type
        login.memberType = memberType;
        // Fresh lines on each pass, because the call rewrites the quotes in the vectors it is
        // given and a second pass would start from changed texts.
        std::vector<GoodsRecord> g = GoldenGoods(1);
        std::vector<PieceRecord> p = GoldenPieces(1);
        std::optional<std::string> call = BuildModifyCall(555, login, base, GoldenShipment(false), g, p);
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(*call, G(ExpectedCall(0, 1, false, 555)));
        EXPECT_EQ(CallParameters(*call).size(), 73u);
        // The panel's copies carry the back quotes afterwards.
        EXPECT_STREQ(g[0].cgoods, "Pen`s");
        EXPECT_STREQ(p[0].cgoods, "PC`1");
    }
}

TEST_F(UploadFilesTest, LineStatementsInsertTheShipmentsLines) {
    // The positions follow from the 64 head parameters, which take the indexes 0 to 63. The goods
    // statement is at 64 and the pieces at 65 for a pre-entry, the other way round for a shipment
    // record, and one further for a modify call, which starts with the server id.
    struct Case {
        const char* name;
        int memberType;
        int modifyId; // 0: add
        std::size_t goodsParameter, piecesParameter; // 0-based
        const char* goodsTable;
        const char* piecesTable;
        const char* owner;
    } cases[] = {
        {"pre-entry add", 0, 0, 64, 65, "rec_pre_input_goods", "rec_pre_input_item", "iid"},
        {"shipment record add", 1, 0, 65, 64, "client_rec_goods", "client_rec_weight_detail", "irid"},
        {"modify", 0, 555, 65, 66, "rec_pre_input_goods", "rec_pre_input_item", "iid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        login.memberType = c.memberType;
        std::vector<GoodsRecord> g = GoldenGoods(3);
        std::vector<PieceRecord> p = GoldenPieces(3);
        std::optional<std::string> call = c.modifyId ? BuildModifyCall(c.modifyId, login, base, GoldenShipment(true), g, p)
                                                     : BuildAddCall(login, base, GoldenShipment(true), g, p);
        ASSERT_TRUE(call.has_value());
        std::vector<std::string> parameters = CallParameters(*call);
        ASSERT_GT(parameters.size(), c.piecesParameter);
        LineTables db;
        // An add call has the placeholder, which Runnable turns into 4242. The modify call carries
        // 555 itself, so its rows must belong to 555 even though 4242 is passed in.
        std::string owner = c.modifyId ? std::to_string(c.modifyId) : "4242";
        db.Exec(Runnable(parameters[c.goodsParameter], "4242"));
        db.Exec(Runnable(parameters[c.piecesParameter], "4242"));
        EXPECT_EQ(GoodsRowsOf(db, c.goodsTable, c.owner), ExpectedGoodsRows(owner));
        EXPECT_EQ(PieceRowsOf(db, c.piecesTable, c.owner), ExpectedPieceRows(owner, c.memberType == 1));
    }
}

TEST_F(UploadFilesTest, EmptyLineListsGiveEmptyParameters) {
    for (int memberType : {0, 1}) {
        login.memberType = memberType;
        std::vector<GoodsRecord> g;
        std::vector<PieceRecord> p;
        // Without lines the statements become empty texts rather than being left out, since the
        // procedure takes its parameters by position. The optional is read directly here; the
        // golden shipment can be built.
        std::vector<std::string> parameters = CallParameters(*BuildAddCall(login, base, GoldenShipment(false), g, p));
        ASSERT_GE(parameters.size(), 66u);
        EXPECT_EQ(parameters[64], "''");
        EXPECT_EQ(parameters[65], "''");
    }
}

TEST_F(UploadFilesTest, TransferNumberParameter) {
    struct Case {
        const char* cno;
        bool modify;
        const char* expected; // parameter 54 (53rd after the modify call's server id)
    } cases[] = {
        {"", false, "'K1000000123'"}, {"", true, "''"}, {"NEW'1", false, "'NEW''1'"}, {"NEW'1", true, "'NEW''1'"},
    };
    for (const Case& c : cases) {
        // An empty cno falls back to the waybill number on an add but stays empty on a modify. A
        // filled one is sent in both, its quote doubled as in other shipment texts.
        ShipmentRecord s = GoldenShipment(false);
        SetFieldText(s.cno, c.cno);
        std::vector<GoodsRecord> g;
        std::vector<PieceRecord> p;
        std::optional<std::string> call = c.modify ? BuildModifyCall(9, login, base, s, g, p)
                                                   : BuildAddCall(login, base, s, g, p);
        ASSERT_TRUE(call.has_value());
        std::vector<std::string> parameters = CallParameters(*call);
        ASSERT_EQ(parameters.size(), c.modify ? 73u : 72u);
        EXPECT_EQ(parameters[c.modify ? 54 : 53], c.expected) << c.cno << (c.modify ? " modify" : " add");
        // The waybill number itself stays in its own parameter whatever the transfer number is;
        // the index is 9, or 10 behind the modify call's id.
        EXPECT_EQ(parameters[c.modify ? 10 : 9], "'K1000000123'");
    }
}

TEST_F(UploadFilesTest, QuotesInStoredLinesBecomeBackQuotes) {
    std::vector<GoodsRecord> g = GoldenGoods(1);
    SetFieldText(g[0].cgoods, G("书") + "'s");
    // The quote after the lone byte 81 must be replaced as well. Read as the second half of a
    // character it would stay in the text and end the SQL text too early.
    SetFieldText(g[0].cgcodec, "\x81'"); // a lead byte without its trail byte is no double-byte character
    std::vector<PieceRecord> p = GoldenPieces(1);
    SetFieldText(p[0].cgcodeb, "a'b'c");
    int iid = Store(GoldenShipment(false), g, p);
    std::string envelope = Build(iid);
    EXPECT_NE(envelope.find(",''" + G("书") + "`s'',"), std::string::npos);
    EXPECT_NE(envelope.find(",''a`b`c'',"), std::string::npos);
    // Building an envelope writes to the line files: the back quotes are in the stored records
    // afterwards, not only in the text sent. Texts without a quote, such as A1, are unchanged.
    std::vector<GoodsRecord> storedGoods;
    std::vector<PieceRecord> storedPieces;
    goods.CopyByOwner(storedGoods, iid);
    pieces.CopyByOwner(storedPieces, iid);
    ASSERT_EQ(storedGoods.size(), 1u);
    ASSERT_EQ(storedPieces.size(), 1u);
    EXPECT_EQ(FieldText(storedGoods[0].cgoods), G("书") + "`s");
    EXPECT_EQ(FieldText(storedGoods[0].cgcodec), "\x81`");
    EXPECT_EQ(FieldText(storedGoods[0].cgcodea), "A1");
    EXPECT_EQ(FieldText(storedPieces[0].cgoods), "PC`1");
    EXPECT_EQ(FieldText(storedPieces[0].cgcodeb), "a`b`c");
    // The shipment's own texts keep their quotes (doubled on the wire only).
    EXPECT_STREQ(shipments.RecordById(iid)->csname, "O'Brien");
}

TEST_F(UploadFilesTest, PlaceholderIsCompletedInTheStoredShipment) {
    ShipmentRecord s = GoldenShipment(false);
    SetFieldText(s.cnum, "CF500013XXXXX");
    int iid = Store(s);
    std::vector<std::string> parameters = CallParameters(DataOf(Build(iid)));
    ASSERT_EQ(parameters.size(), 72u);
    // The run of X is replaced by the login's waybill code, so CF500013XXXXX becomes CF500013K1.
    // The completed number is also the fallback for the empty transfer number at index 53, and it
    // is written back, so the stored shipment no longer has a placeholder.
    EXPECT_EQ(parameters[9], "'CF500013K1'");
    EXPECT_EQ(parameters[53], "'CF500013K1'");
    EXPECT_STREQ(shipments.RecordById(iid)->cnum, "CF500013K1");
}

TEST_F(UploadFilesTest, BuilderRefusalsLeaveTheStoreFree) {
    ShipmentRecord noDestination = GoldenShipment(false);
    SetFieldText(noDestination.cdes, "");
    ShipmentRecord unknownKind = GoldenShipment(false);
    SetFieldText(unknownKind.czefkind, "NOPE");
    ShipmentRecord huge = GoldenShipment(false);
    // Each of the 400 lines takes well over 160 bytes in the statement, 79 of them the name, which
    // brings the envelope past the 64,000 bytes of the job's buffer.
    std::vector<GoodsRecord> many(400, GoldenGoods(1)[0]);
    for (GoodsRecord& g : many)
        SetFieldText(g.cgoods, std::string(79, 'g'));
    struct Case {
        const char* name;
        int iid;
    } cases[] = {
        {"missing", 9999},
        {"no destination", Store(noDestination)},
        {"unknown express kind", Store(unknownKind)},
        {"too large", Store(huge, many)},
    };
    for (const Case& c : cases) {
        UploadSource source = Source();
        // The old content shows that a refusal empties the output, so a caller that reuses one
        // string cannot send the previous shipment again.
        std::string envelope = "old";
        EXPECT_FALSE(BuildUploadEnvelope(source, c.iid, envelope)) << c.name;
        EXPECT_EQ(envelope, "") << c.name;
        EXPECT_TRUE(StoreIsFree()) << c.name;
    }
    // Refusals go through the job as "cannot be built" and the job goes on.
    struct Notices : TransferNotices {
        std::vector<std::pair<int, int>> posted;
        void ViewNotice(int, int) override {}
        void PagePost(int record, int result) override { posted.emplace_back(record, result); }
        void PageSend(int, int) override {}
        void PriceNotice(int, int) override {}
    } notices;
    CTransferJob job;
    UploadSource source = Source();
    // The port is closed, yet the results are plain -1 for each record: a shipment that cannot be
    // built is reported without a connection. The pair with record 0 comes last, after the job has
    // gone through the list.
    job.StartUpload(CTransferJob::kShipmentUpload, {cases[1].iid, cases[3].iid}, server, MakeUploadBuilder(source),
                    notices, true);
    EXPECT_EQ(notices.posted, (std::vector<std::pair<int, int>>{{cases[1].iid, -1}, {cases[3].iid, -1}, {0, -1}}));
    EXPECT_TRUE(StoreIsFree());
}

TEST_F(UploadFilesTest, EnvelopeMustFitTheJobsBuffer) {
    ShipmentRecord s = GoldenShipment(false);
    // The remark is emptied first so that its length can be set freely at the end. Its two quotes
    // are counted already, so each letter put in later adds exactly one byte.
    SetFieldText(s.cmemo, "");
    int iid = Store(s);
    GoodsRecord line = GoldenGoods(1)[0];
    std::string envelope = Build(iid);
    // Lines of about 100 bytes until the envelope is within 200 bytes of the
    // limit; the remark then makes up the rest exactly.
    while (envelope.size() < CTransferJob::kEnvelopeSize - 1 - 200) {
        // Each pass adds one more goods line to the same shipment and builds it again, as only the
        // built envelope tells the real length.
        line.id = 0;
        line.ownerId = iid;
        goods.Append(&line);
        envelope = Build(iid);
    }
    // If a line had carried the envelope past the limit, this unsigned difference would wrap to a
    // huge number, and the check below would stop the test. It also keeps the remark short.
    std::size_t gap = CTransferJob::kEnvelopeSize - 1 - envelope.size();
    ASSERT_LT(gap, 256u);
    SetFieldText(shipments.RecordById(iid)->cmemo, std::string(gap, 'm'));
    EXPECT_EQ(Build(iid).size(), CTransferJob::kEnvelopeSize - 1); // with its terminator: 64,000 bytes
    // One byte more than the exact fit. The pair of builds pins the limit: the terminator has to
    // fit into the buffer as well.
    SetFieldText(shipments.RecordById(iid)->cmemo, std::string(gap + 1, 'm'));
    UploadSource source = Source();
    std::string refused;
    EXPECT_FALSE(BuildUploadEnvelope(source, iid, refused));
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(StoreIsFree());
}

TEST(UploadResultTextTest, Words) {
    // Positive results have no text, as they mean acceptance. From -1 to -3 there is a reason,
    // down to -8 the text is the general one, and from -9 on the number itself is part of the
    // text. Here -4 is unknown, while the modify message has words of its own for it.
    struct Case {
        int result;
        std::u16string_view text;
    } cases[] = {
        {-3, u"数据检查"}, {-2, u"单号重复"}, {-1, u"数据错误"},   {-4, u"未知错误"},    {-5, u"未知错误"},
        {-8, u"未知错误"}, {0, u"未知错误"},  {-9, u"通讯错-9"},   {-12, u"通讯错-12"}, {5, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadResultText(c.result), c.text) << c.result;
}

TEST_F(UploadFilesTest, AcceptedShipmentLeavesAllThreeFiles) {
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(Store(GoldenShipment(false), GoldenGoods(2), GoldenPieces(i + 1)));
    UploadSource source = Source();
    EXPECT_TRUE(RemoveAcceptedShipment(source, ids[1]));
    EXPECT_TRUE(StoreIsFree());
    EXPECT_EQ(shipments.GetCount(), 2);
    EXPECT_EQ(shipments.RecordById(ids[1]), nullptr);
    std::vector<GoodsRecord> g;
    std::vector<PieceRecord> p;
    for (int id : {ids[0], ids[2]}) {
        EXPECT_NE(shipments.RecordById(id), nullptr);
        EXPECT_GE(goods.CopyByOwner(g, id), 0);
        EXPECT_EQ(g.size(), 2u);
    }
    // CopyByOwner answers -1 when an owner has no line, which is how the tests tell that the lines
    // are gone.
    EXPECT_EQ(goods.CopyByOwner(g, ids[1]), -1);
    EXPECT_EQ(pieces.CopyByOwner(p, ids[1]), -1);
    EXPECT_EQ(pieces.GetCount(), 1 + 3);
    // A second removal finds nothing, returns false and changes nothing.
    EXPECT_FALSE(RemoveAcceptedShipment(source, ids[1]));
    EXPECT_EQ(shipments.GetCount(), 2);
}

// In a batch the accepted shipments wait in the journal: the files are left
// alone until the batch ends, an accepted shipment cannot be built again
// meanwhile, and a program that dies first leaves it to the next source that
// opens the journal (the next start, or the next batch's end).
TEST_F(UploadFilesTest, ABatchOfAcceptedShipmentsLeavesTheFilesAtItsEnd) {
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(Store(GoldenShipment(false), GoldenGoods(2), GoldenPieces(1)));
    {
        UploadSource source = Source();
        // With a journal in the source and the last argument true, a removal is only noted. The
        // file counts stay at five while the shipment counts as pending and is refused by the
        // builder; its neighbour can still be built.
        source.journal = OpenRemovalJournal(shipments);
        ASSERT_NE(source.journal, nullptr);
        EXPECT_TRUE(RemoveAcceptedShipment(source, ids[1], true));
        EXPECT_TRUE(RemoveAcceptedShipment(source, ids[3], true));
        EXPECT_FALSE(RemoveAcceptedShipment(source, ids[3], true)); // reported twice: gone already
        EXPECT_TRUE(StoreIsFree());
        EXPECT_EQ(shipments.GetCount(), 5);
        EXPECT_TRUE(IsRemovalPending(source, ids[1]));
        std::string envelope;
        EXPECT_FALSE(BuildUploadEnvelope(source, ids[1], envelope));
        EXPECT_TRUE(BuildUploadEnvelope(source, ids[2], envelope));
        // The program dies here: the source and its journal are dropped unfinished.
    }
    UploadSource next = Source();
    // A new journal opened for the same shipment file brings back what the first one noted,
    // although that one never ended its batch. The pending mark must therefore be on disk before
    // the removal call returns.
    next.journal = OpenRemovalJournal(shipments);
    ASSERT_NE(next.journal, nullptr);
    EXPECT_TRUE(IsRemovalPending(next, ids[3]));
    std::string envelope;
    EXPECT_FALSE(BuildUploadEnvelope(next, ids[3], envelope));
    // Now the noted shipments leave the three files together with their lines, and the marks are
    // cleared. Of five shipments three stay, with 3 x 2 goods lines and 3 x 1 pieces.
    EndRemovalBatch(next);
    EXPECT_TRUE(StoreIsFree());
    EXPECT_FALSE(IsRemovalPending(next, ids[3]));
    ASSERT_EQ(shipments.GetCount(), 3);
    std::vector<GoodsRecord> g;
    std::vector<PieceRecord> p;
    for (int i = 0; i < 5; ++i) {
        bool kept = i != 1 && i != 3;
        EXPECT_EQ(shipments.RecordById(ids[static_cast<std::size_t>(i)]) != nullptr, kept) << i;
        EXPECT_EQ(goods.CopyByOwner(g, ids[static_cast<std::size_t>(i)]) >= 0, kept) << i;
        EXPECT_EQ(pieces.CopyByOwner(p, ids[static_cast<std::size_t>(i)]) >= 0, kept) << i;
    }
    EXPECT_EQ(goods.GetCount(), 6);
    EXPECT_EQ(pieces.GetCount(), 3);
}

// ---------------------------------------------------------------------------
// The exchanges of the entry panel against a scripted server.

std::string HttpReply(const std::string& body) {
    // The length counts bytes, not characters, so GBK text in the body is announced correctly.
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The body begins behind the blank line, whose two line ends are the 4 bytes skipped.
std::string BodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

// A BEL stands on both sides of a field, so two neighbouring fields have two of them between them.
// A value may then contain line breaks and tabs, as the memo and the line lists do.
std::string Field(const char* tag, const std::string& value) {
    return std::string("\a<") + tag + ">" + value + "</" + tag + ">\a";
}

TEST_F(UploadFilesTest, FetchReadsTheTaggedRecord) {
    // Lines end with a line feed and their columns are separated by tabs; an empty column still
    // has its tab. The third line has only two columns and must be dropped without losing the two
    // complete ones.
    std::string detailGoods = "2\t1.50\tPCS\t" + G("书") + "\t0.50\t0.1300\t0\tAL\tA\tB\tC\n" +
                              "1\t3.00\t\tINK\t0.00\t0.0000\t1\t\t\t\t\n" + "7\t1\n"; // the last lacks fields
    std::string detailPieces = "40\t30\t20\t3000\t100\t2\t150\t0\tPC\t1.00\t0.0500\tN1\tX\tCA\tCB\tCC\n"
                               "1\t2\t3\t4\t5\t6\t7\t8\tLAST\t0\t0\t\t\t\t\t\n"
                               "9\t9\t9\n";
    // Forty characters of two bytes each are longer than the sender field, so the text has to be
    // cut, and the cut must not fall inside a character.
    std::string longName(40 * 2, '\0');
    std::string zhang = G("张");
    for (int i = 0; i < 40; ++i)
        longName.replace(static_cast<std::size_t>(i) * 2, 2, zhang);
    // The reply opens with the record's id on a line of its own, followed by the fields.
    std::string record = "42\n" + Field("NUM", "K1000000123") + Field("NO", "NEW1") + Field("CNO", "CC1") +
                         Field("DATE", "2025-03-07") + Field("SNAME", longName) + Field("ZEFKIND", "E05") +
                         Field("RNAME", "\x06QUJD") + Field("WEIGHT", "1.500") + Field("AMOUNT", "12.50") +
                         Field("ITEMTYPE", "1") + Field("PAYWAY", "2") + Field("ITEM", "3") +
                         Field("GCRATE", "0.1300") + Field("MEMO", "line1\r\nline2") + Field("BY5", "B5") +
                         Field("GOODSITEM_DETAIL", detailGoods) + Field("WEIGHT_DETAIL", detailPieces);
    // The request number decides which lists are read: 11 takes goods and pieces, 1 only the
    // goods, 10 only the pieces, though the reply has both. A short date leaves the missing parts
    // at 0, a time behind the date is ignored, and lines with too few columns are not counted.
    struct Case {
        std::string reply;
        int what;
        RecordDate date;
        std::size_t goods, pieces;
    } cases[] = {
        {record, 11, {2025, 3, 7}, 2, 2},
        {record, 1, {2025, 3, 7}, 2, 0},
        {record, 10, {2025, 3, 7}, 0, 2},
        {"42\n" + Field("DATE", "2025"), 11, {2025, 0, 0}, 0, 0},
        {"42\n" + Field("DATE", "2025-3") + Field("GOODSITEM_DETAIL", "1\t") + Field("NUM", "N"), 11, {2025, 3, 0}, 0,
         0},
        {"42\n" + Field("DATE", "") + Field("GOODSITEM_DETAIL", "1\t2\n"), 11, {0, 0, 0}, 0, 0},
        {"42\n" + Field("DATE", "2025-12-31 08:00:00"), 11, {2025, 12, 31}, 0, 0},
    };
    std::vector<std::string> replies;
    for (const Case& c : cases)
        replies.push_back(HttpReply(c.reply));
    // The replies are handed out in the order of the cases, so the loop below must make one fetch
    // per case in the same order.
    test::ScriptedPeer peer(replies);
    server.port = peer.Port();
    RecordingPrompt prompt;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        FetchedShipment out;
        out.goods.resize(5); // left over from before: replaced
        ASSERT_EQ(FetchUploaded(login, server, 42, out, c.what, prompt), 42);
        EXPECT_EQ(Packed(out.record.iid), 42);
        EXPECT_EQ(Packed(out.record.ddate.year), c.date.year);
        EXPECT_EQ(Packed(out.record.ddate.month), c.date.month);
        EXPECT_EQ(Packed(out.record.ddate.day), c.date.day);
        EXPECT_EQ(out.goods.size(), c.goods);
        EXPECT_EQ(out.pieces.size(), c.pieces);
    }
    EXPECT_TRUE(prompt.Entries().empty());
    // The number passed as the last choice goes out as OP and the record as ID. This is a request
    // with WER 2, where uploads and deletes use 1, and its data is just two dots.
    EXPECT_EQ(BodyOf(peer.Requests()[0]), "<WER>2</WER><WCID>halbo</WCID><AC>demo</AC><OP>11</OP><ID>42</ID>"
                                          "<NUMBER>1</NUMBER><LCID>2052</LCID><RAND>77</RAND><DATA>..\a</DATA>\n");

    // The full record once more, field by field.
    test::ScriptedPeer again({HttpReply(record)});
    server.port = again.Port();
    FetchedShipment out;
    ASSERT_EQ(FetchUploaded(login, server, 42, out, 11, prompt), 42);
    const ShipmentRecord& r = out.record;
    EXPECT_STREQ(r.cnum, "K1000000123");
    EXPECT_STREQ(r.cno, "NEW1");
    EXPECT_STREQ(r.ccno, "CC1");
    EXPECT_STREQ(r.czefkind, "E05"); // the server's code; the panel names it
    EXPECT_STREQ(r.crname, "\x06QUJD");
    EXPECT_EQ(FieldText(r.csname), longName.substr(0, 30)); // 31 bytes would split the 16th character
    EXPECT_STREQ(r.cmemo, "line1\r\nline2");
    EXPECT_STREQ(r.cby5, "B5");
    EXPECT_EQ(Packed(r.fweight), 1.5);
    EXPECT_EQ(Packed(r.famount), 12.5);
    EXPECT_EQ(Packed(r.fgcrate), 0.13);
    EXPECT_EQ(Packed(r.nitemtype), 1);
    EXPECT_EQ(Packed(r.npayway), 2);
    EXPECT_EQ(Packed(r.iitem), 3);
    EXPECT_STREQ(r.cdes, ""); // absent fields stay empty
    ASSERT_EQ(out.goods.size(), 2u);
    // The lines get running ids from 1 and the fetched record's id as owner; neither is part of
    // the text sent by the server.
    EXPECT_EQ(Packed(out.goods[0].id), 1);
    EXPECT_EQ(Packed(out.goods[1].id), 2);
    EXPECT_EQ(Packed(out.goods[1].ownerId), 42);
    EXPECT_EQ(Packed(out.goods[0].iquantity), 2);
    EXPECT_EQ(Packed(out.goods[0].fprice), 1.5);
    EXPECT_EQ(FieldText(out.goods[0].cgoods), G("书"));
    EXPECT_EQ(Packed(out.goods[0].fgcustom), 0.5);
    EXPECT_EQ(Packed(out.goods[0].fgcrate), 0.13);
    EXPECT_STREQ(out.goods[0].cgoodsa, "AL");
    EXPECT_STREQ(out.goods[0].cgcodec, "C");
    EXPECT_STREQ(out.goods[1].cgoods, "INK");
    ASSERT_EQ(out.pieces.size(), 2u);
    const PieceRecord& p = out.pieces[0];
    EXPECT_EQ(Packed(p.ownerId), 42);
    // The middle value 0 of the reply's eighth column is passed over: the seven numbers compared
    // are the first seven columns.
    EXPECT_EQ(std::vector<int>({p.ilong, p.iwidth, p.iheight, p.iweight, p.npercent, p.iquantity, p.iprice}),
              std::vector<int>({40, 30, 20, 3000, 100, 2, 150}));
    EXPECT_STREQ(p.cgoods, "PC");
    EXPECT_EQ(Packed(p.fgcustom), 1.0);
    EXPECT_EQ(Packed(p.fgcrate), 0.05);
    EXPECT_STREQ(p.cgoodsa, "X");
    EXPECT_STREQ(p.cgcodec, "CC");
    EXPECT_STREQ(out.pieces[1].cgoods, "LAST");
}

TEST_F(UploadFilesTest, PanelExchangeMessages) {
    // The same -5 has two meanings that must stay apart. As a reply of the server it is a refusal
    // with an unknown reason; when no connection can be made it is the exchange's own result and
    // gets the communication message.
    struct Case {
        const char* name;
        std::string reply; // empty: nobody listens
        bool ok;
        std::u16string message;
    } modifyCases[] = {
        {"taken", "555", true, u""},
        {"processed", "-4", false, u"修改失败。\r\n原因:已经处理"},
        {"check", "-3", false, u"修改失败。\r\n原因:数据检查"},
        {"duplicate", "-2", false, u"修改失败。\r\n原因:单号重复"},
        {"bad data", "-1", false, u"修改失败。\r\n原因:数据错误"},
        {"unknown", "-5", false, u"修改失败。\r\n原因:未知错误"},
        {"unknown -8", "-8", false, u"修改失败。\r\n原因:未知错误"},
        {"server-wide", "-15", false, u"修改失败。\r\n原因:通讯错-15"},
        {"no server", "", false, u"与服务器通讯失败。返回值：-5"},
    };
    for (const Case& c : modifyCases) {
        SCOPED_TRACE(c.name);
        std::optional<test::ScriptedPeer> peer;
        // The peer exists only for cases with a reply; the optional keeps it alive until the
        // request has been looked at.
        if (!c.reply.empty())
            peer.emplace(std::vector<std::string>{HttpReply(c.reply)});
        server.port = peer ? peer->Port() : test::ClosedPort();
        RecordingPrompt prompt;
        // Made anew for each case because the call puts back quotes into the lines.
        std::vector<GoodsRecord> g = GoldenGoods(1);
        std::vector<PieceRecord> p = GoldenPieces(1);
        EXPECT_EQ(ModifyUploaded(login, server, base, 555, GoldenShipment(false), g, p, prompt), c.ok);
        EXPECT_EQ(prompt.LastText(), c.message);
        if (!c.message.empty()) {
            EXPECT_EQ(prompt.Entries().back(),
                      (RecordingPrompt::Entry{c.message, u"", PromptIcon::None, PromptButtons::Ok, PromptAnswer::Ok}));
        }
        if (peer) {
            ASSERT_EQ(peer->Requests().size(), 1u);
            // The whole request is compared, also for the refused cases: the message depends on
            // the reply alone, not on what was sent.
            EXPECT_EQ(BodyOf(peer->Requests()[0]),
                      ExpectedHead(555) + G(ExpectedCall(0, 1, false, 555)) + "\a</DATA>\n");
        }
    }
    {
        ShipmentRecord s = GoldenShipment(false);
        SetFieldText(s.czefkind, "NOPE");
        RecordingPrompt prompt;
        std::vector<GoodsRecord> g;
        std::vector<PieceRecord> p;
        // This peer would accept the change. That it sees no connection shows the unknown kind is
        // found while the call is built, before anything is sent.
        test::ScriptedPeer peer({HttpReply("555")});
        server.port = peer.Port();
        EXPECT_FALSE(ModifyUploaded(login, server, base, 555, s, g, p, prompt));
        EXPECT_EQ(prompt.LastText(), u"快递类别不存在。");
        EXPECT_EQ(peer.Connections(), 0);
    }

    // The delete and the fetch run one after the other against the same reply, so one row shows
    // how the same result is worded by both.
    struct OtherCase {
        const char* name;
        std::string reply;
        bool deleted;
        std::u16string deleteMessage, fetchMessage;
    } otherCases[] = {
        {"ok", "1", true, u"", u""},
        {"refused", "-4", false, u"操作失败。返回值：-4", u"查询失败。返回值：-4"},
        {"no server", "", false, u"与服务器通讯失败。返回值：-5", u"与服务器通讯失败。返回值：-5"},
    };
    for (const OtherCase& c : otherCases) {
        SCOPED_TRACE(c.name);
        std::optional<test::ScriptedPeer> peer;
        if (!c.reply.empty())
            peer.emplace(std::vector<std::string>{HttpReply(c.reply)});
        server.port = peer ? peer->Port() : test::ClosedPort();
        RecordingPrompt prompt;
        EXPECT_EQ(DeleteUploaded(login, server, 42, prompt), c.deleted);
        EXPECT_EQ(prompt.LastText(), c.deleteMessage);
        // The prompt keeps its entries, so it is emptied to keep the delete's message from being
        // taken for the fetch's.
        prompt.Clear();
        FetchedShipment out;
        // The reply holds only the number 1, with no fields. A positive number is enough for
        // success, and what comes back is the id asked for.
        EXPECT_EQ(FetchUploaded(login, server, 42, out, 11, prompt), c.fetchMessage.empty() ? 42 : -1);
        EXPECT_EQ(prompt.LastText(), c.fetchMessage);
        if (peer) {
            // A delete is sent as an SQL statement with OP 10. The record's id is in the
            // statement, while the ID of the envelope is 1.
            EXPECT_EQ(BodyOf(peer->Requests()[0]),
                      "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>10</OP><ID>1</ID><NUMBER>1</NUMBER>"
                      "<LCID>2052</LCID><RAND>77</RAND><DATA>DELETE orvik.dbo.rec_pre_input WHERE iid=42\a</DATA>\n");
        }
    }
    test::ScriptedPeer peer({HttpReply("1")});
    server.port = peer.Port();
    RecordingPrompt prompt;
    // An id of 0 is no uploaded record: the call fails without a connection and without a message.
    EXPECT_FALSE(DeleteUploaded(login, server, 0, prompt));
    EXPECT_EQ(peer.Connections(), 0);
    EXPECT_TRUE(prompt.Entries().empty());
}

// ---------------------------------------------------------------------------
// End to end: the stand-in server and its database.

long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads the stand-in server's database (UTF-8 text) beside the server.
Rows ServerRows(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    Rows rows;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db;
        // SQLite usually hands out a handle even when opening fails, so it has to be closed on
        // this path too.
        sqlite3_close(handle);
        return rows;
    }
    // The server has the same database open. Waiting up to five seconds for its lock keeps a read
    // that meets a write from failing.
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            row.emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// The page's side of the job: results recorded, accepted shipments removed.
class PageNotices : public TransferNotices {
public:
    // The source is kept by reference and must outlive the notices; the tests declare it first for
    // that reason.
    explicit PageNotices(UploadSource& source) : m_source(source) {}
    void ViewNotice(int a, int b) override { view.emplace_back(a, b); }
    void PagePost(int record, int result) override {
        posted.emplace_back(record, result);
        // Record 0 marks the end of the job, not a shipment, so it is recorded in posted but gets
        // no status.
        if (record > 0)
            status[record] = UploadResultText(result);
    }
    void PageSend(int record, int result) override {
        sent.emplace_back(record, result);
        // A positive result is the server's new id, and the shipment is removed at once with its
        // lines. Otherwise it stays in the files and only its status text is set.
        if (result > 0)
            EXPECT_TRUE(RemoveAcceptedShipment(m_source, record));
        else
            status[record] = UploadResultText(result);
        // Runs after the removal, so a test that stops the job from here finds the current
        // shipment already dealt with.
        if (onResult)
            onResult();
    }
    void PriceNotice(int, int) override {}

    std::vector<std::pair<int, int>> view, posted, sent;
    std::map<int, std::u16string> status;
    std::function<void()> onResult;

private:
    UploadSource& m_source;
};

class UploadServerTest : public UploadFilesTest {
protected:
    // One server and one database serve the whole suite, so rows of earlier tests are still there.
    // The tests keep apart by the start of their numbers, UP, ST, DR and FM, or by the ids they
    // got back.
    static void SetUpTestSuite() {
        dbDir = new test::TempDir();
        devServer = new test::DevServer({"--db", (*dbDir / "courier.sqlite").string()});
    }
    static void TearDownTestSuite() {
        // The server goes before the directory that holds its database.
        delete devServer;
        delete dbDir;
        devServer = nullptr;
        dbDir = nullptr;
    }
    void LogIn(const char* account, const char* password) {
        // SetUp has left a closed port in the address for each test, so the real one is put in
        // before logging in. The login then replaces the values set by hand, among them the member
        // type.
        server.port = devServer->Port();
        ASSERT_TRUE(PerformLogin(login, server, account, password, Now(), "KrdVob").success);
    }
    Rows Db(const std::string& sql) { return ServerRows(*dbDir / "courier.sqlite", sql); }
    ShipmentRecord Numbered(const char* number, bool collect = false) {
        ShipmentRecord s = GoldenShipment(collect);
        SetFieldText(s.cnum, number);
        return s;
    }
    void Upload(std::vector<int> ids, PageNotices& notices, CTransferJob& job) {
        // The builder is made from this local source, so it must not be used once the function has
        // returned. The page's notices have a source of their own over the same files and lock.
        UploadSource source = Source();
        job.busy = true;
        job.StartUpload(CTransferJob::kShipmentUpload, std::move(ids), server, MakeUploadBuilder(source), notices,
                        true);
        EXPECT_TRUE(StoreIsFree());
    }

    static test::TempDir* dbDir;
    static test::DevServer* devServer;
};
test::TempDir* UploadServerTest::dbDir = nullptr;
test::DevServer* UploadServerTest::devServer = nullptr;

TEST_F(UploadServerTest, PreEntriesReachTheServerAndLeaveTheFiles) {
    LogIn("demo", "demo123");
    ASSERT_EQ(login.memberType, 0);
    ASSERT_TRUE(login.serverNumbering);
    int placeholder = Store(Numbered("CF500013XXXXX"), GoldenGoods(3), GoldenPieces(3));
    int collect = Store(Numbered("UP0000001", true), GoldenGoods(1));
    ShipmentRecord unknown = Numbered("UP0000002");
    SetFieldText(unknown.czefkind, "NOPE");
    int unbuildable = Store(unknown, GoldenGoods(1));
    // Has the same number as the collect shipment and must be uploaded after it, so that the
    // server already knows the number and answers -2.
    int duplicate = Store(Numbered("UP0000001"), GoldenGoods(1), GoldenPieces(1));

    CTransferJob job;
    UploadSource source = Source();
    PageNotices notices(source);
    Upload({placeholder, collect, unbuildable, duplicate}, notices, job);

    // Three of the four were sent. The one with the unknown kind could not be built; it appears in
    // posted, together with the closing pair.
    ASSERT_EQ(notices.sent.size(), 3u);
    int first = notices.sent[0].second;
    int second = notices.sent[1].second;
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_EQ(notices.sent[2], std::make_pair(duplicate, -2));
    EXPECT_EQ(notices.posted, (std::vector<std::pair<int, int>>{{unbuildable, -1}, {0, -1}}));
    // The last view notice gives the accepted and the failed ones: two each, the failed being the
    // unbuildable and the duplicate.
    EXPECT_EQ(notices.view.back(), std::make_pair(2, 2));
    EXPECT_EQ(notices.status[duplicate], u"单号重复");
    EXPECT_EQ(notices.status[unbuildable], u"数据错误");

    // Accepted: gone from the three files; refused: still there with their lines.
    EXPECT_EQ(shipments.RecordById(placeholder), nullptr);
    EXPECT_EQ(shipments.RecordById(collect), nullptr);
    EXPECT_EQ(shipments.GetCount(), 2);
    std::vector<GoodsRecord> g;
    std::vector<PieceRecord> p;
    EXPECT_EQ(goods.CopyByOwner(g, placeholder), -1);
    EXPECT_EQ(pieces.CopyByOwner(p, placeholder), -1);
    goods.CopyByOwner(g, duplicate);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_STREQ(g[0].cgoods, "Pen`s"); // the back quote stays in a refused shipment's line
    EXPECT_GE(pieces.CopyByOwner(p, duplicate), 0);
    // The two shipments left have one goods line each, and only the duplicate was stored with a
    // piece.
    EXPECT_EQ(goods.GetCount(), 2);
    EXPECT_EQ(pieces.GetCount(), 1);

    Rows rows = Db("SELECT icid,irid,ilocal,cnum,cno,ddate,cdes,czefkind,csender,creceiver,cmemo,fweight,famount,"
                   "fcollect,fsettle,cfixed,iitem,fgcrate,cby5 FROM rec_pre_input WHERE iid IN (" +
                   std::to_string(first) + "," + std::to_string(second) + ") ORDER BY iid");
    ASSERT_EQ(rows.size(), 2u);
    // The placeholder shipment came with CF500013K1, but this account lets the server number its
    // shipments. The drawn number replaces it, both as cnum and as the transfer number that was
    // copied from it.
    std::string drawn = rows[0][3];
    EXPECT_EQ(drawn.size(), 11u); // the demo account draws numbers: K1 and nine digits
    EXPECT_EQ(drawn.substr(0, 2), "K1");
    // ilocal is the id the shipment had in the local file. The database text is UTF-8, so the
    // Chinese texts are compared without conversion.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1001", "0", std::to_string(placeholder), drawn, drawn,
                                                 "2025-03-07 00:00:00.000", "北京", "E05", "O'Brien",
                                                 "\x06" "QUJD", "'quoted", "1.5", "12.5", "0.0", "0.0",
                                                 "*A\aB\aC\aD\a", "2", "0.13", "B5"}));
    EXPECT_EQ(rows[1][3], "UP0000001");
    EXPECT_EQ(rows[1][13], "12.5");
    EXPECT_EQ(rows[1][14], "10.0");
    EXPECT_EQ(Db("SELECT wpos,cgoods,iquantity,fprice,cgoodsa,fgcrate FROM rec_pre_input_goods WHERE iid=" +
                  std::to_string(first) + " ORDER BY wpos"),
              (Rows{{"0", "Pen`s", "2", "1.5", "PA", "0.1"}, {"1", "书", "1", "10.0", "", "0.0"},
                    {"2", "INK", "5", "0.99", "I`A", "0.0625"}}));
    EXPECT_EQ(Db("SELECT wpos,ilong,iwidth,iheight,iweight,npercent,cgoods,iquantity,iprice,cgcodec FROM "
                 "rec_pre_input_item WHERE iid=" + std::to_string(first) + " ORDER BY wpos"),
              (Rows{{"0", "40", "30", "20", "3000", "100", "PC`1", "2", "150", "CC"},
                    {"1", "10", "10", "10", "500", "0", "笔", "1", "99", ""},
                    {"2", "1", "2", "3", "4", "50", "", "0", "0", ""}}));
    // The collect shipment was stored without pieces, so an empty statement parameter must have
    // added no row.
    EXPECT_EQ(Db("SELECT count(*) FROM rec_pre_input_item WHERE iid=" + std::to_string(second)), (Rows{{"0"}}));
}

TEST_F(UploadServerTest, StopMidwayLeavesTheRestLocal) {
    LogIn("demo", "demo123");
    std::vector<int> ids = {Store(Numbered("ST0000001"), GoldenGoods(1)), Store(Numbered("ST0000002"), GoldenGoods(1)),
                            Store(Numbered("ST0000003"), GoldenGoods(1))};
    CTransferJob job;
    UploadSource source = Source();
    PageNotices notices(source);
    // The stop is asked for from inside the first result's notice. That shipment is accepted and
    // removed by then, and the other two are not sent.
    notices.onResult = [&] { job.RequestStop(); };
    Upload(ids, notices, job);
    ASSERT_EQ(notices.sent.size(), 1u);
    EXPECT_EQ(notices.view.back(), std::make_pair(1, -1)); // stopped: -1 - failed
    EXPECT_EQ(shipments.RecordById(ids[0]), nullptr);
    EXPECT_NE(shipments.RecordById(ids[1]), nullptr);
    EXPECT_NE(shipments.RecordById(ids[2]), nullptr);
    EXPECT_EQ(goods.GetCount(), 2);
    // Only numbers starting with ST are counted, because the database also holds the uploads of
    // other tests.
    EXPECT_EQ(Db("SELECT count(*) FROM rec_pre_input WHERE cnum LIKE 'ST%'"), (Rows{{"1"}}));
}

TEST_F(UploadServerTest, MemberType1UploadsBecomeShipmentRecords) {
    LogIn("direct", "direct123");
    ASSERT_EQ(login.memberType, 1);
    int iid = Store(Numbered("DR0000001", true), GoldenGoods(3), GoldenPieces(3));
    CTransferJob job;
    UploadSource source = Source();
    PageNotices notices(source);
    Upload({iid}, notices, job);
    ASSERT_EQ(notices.sent.size(), 1u);
    int irid = notices.sent[0].second;
    ASSERT_GT(irid, 0);
    EXPECT_EQ(shipments.GetCount(), 0);
    EXPECT_EQ(goods.GetCount(), 0);
    EXPECT_EQ(pieces.GetCount(), 0);
    std::string where = " WHERE irid=" + std::to_string(irid);
    // For this member type the shipment goes straight into client_rec, and the positive result is
    // the irid there. Its service number is the waybill number, as no transfer number was given.
    EXPECT_EQ(Db("SELECT icid,cnum,cserviceno,cdes,fcollect,fsettle FROM client_rec" + where),
              (Rows{{"1002", "DR0000001", "DR0000001", "北京", "12.5", "10.0"}}));
    EXPECT_EQ(Db("SELECT wpos,cgoods FROM client_rec_goods" + where + " ORDER BY id"),
              (Rows{{"0", "Pen`s"}, {"1", "书"}, {"2", "INK"}}));
    // The rows are ordered by id because wpos is 0 in all three piece lines and would not keep
    // them apart.
    EXPECT_EQ(Db("SELECT wpos,cgoods,iweight FROM client_rec_weight_detail" + where + " ORDER BY id"),
              (Rows{{"0", "PC`1", "3000"}, {"0", "笔", "500"}, {"0", "", "4"}}));
}

TEST_F(UploadServerTest, FetchModifyAndDeleteAnUploadedPreEntry) {
    LogIn("demo", "demo123");
    int local = Store(Numbered("FM0000001"), GoldenGoods(3), GoldenPieces(2));
    CTransferJob job;
    UploadSource source = Source();
    PageNotices notices(source);
    Upload({local}, notices, job);
    ASSERT_EQ(notices.sent.size(), 1u);
    // The upload's result is the server's id; the local one is gone with the file record. The
    // fetch, the modify and the delete below all use it.
    int id = notices.sent[0].second;
    ASSERT_GT(id, 0);

    RecordingPrompt prompt;
    FetchedShipment fetched;
    ASSERT_EQ(FetchUploaded(login, server, id, fetched, 11, prompt), id);
    const ShipmentRecord& r = fetched.record;
    EXPECT_EQ(Packed(r.iid), id);
    EXPECT_EQ(Packed(r.ddate.year), 2025);
    EXPECT_EQ(Packed(r.ddate.month), 3);
    EXPECT_EQ(Packed(r.ddate.day), 7);
    EXPECT_STREQ(r.cnum, "FM0000001");
    EXPECT_STREQ(r.cno, "FM0000001"); // sent in place of the missing transfer number
    EXPECT_EQ(FieldText(r.cdes), G("北京"));
    EXPECT_STREQ(r.czefkind, "E05");
    EXPECT_STREQ(r.csname, "O'Brien");
    EXPECT_STREQ(r.crname, "\x06QUJD");
    EXPECT_STREQ(r.cmemo, "'quoted");
    EXPECT_STREQ(r.cby5, "B5");
    EXPECT_EQ(Packed(r.nitemtype), 1);
    EXPECT_EQ(Packed(r.nlanguage), 2);
    EXPECT_EQ(Packed(r.iitem), 2);
    EXPECT_EQ(Packed(r.igprice), 450);
    EXPECT_EQ(Packed(r.fweight), 1.5);
    EXPECT_EQ(Packed(r.famount), 12.5);
    EXPECT_EQ(Packed(r.fgcrate), 0.13);
    ASSERT_EQ(fetched.goods.size(), 3u);
    EXPECT_EQ(Packed(fetched.goods[2].id), 3);
    EXPECT_EQ(Packed(fetched.goods[2].ownerId), id);
    EXPECT_STREQ(fetched.goods[0].cgoods, "Pen`s");
    EXPECT_EQ(FieldText(fetched.goods[1].cgoods), G("书"));
    EXPECT_EQ(Packed(fetched.goods[2].fprice), 0.99);
    EXPECT_EQ(Packed(fetched.goods[2].fgcrate), 0.0625);
    EXPECT_STREQ(fetched.goods[2].cgoodsa, "I`A");
    EXPECT_STREQ(fetched.goods[0].cgcodec, "C1");
    ASSERT_EQ(fetched.pieces.size(), 2u);
    EXPECT_EQ(Packed(fetched.pieces[0].iweight), 3000);
    EXPECT_EQ(Packed(fetched.pieces[0].npercent), 100);
    EXPECT_STREQ(fetched.pieces[0].cgoods, "PC`1");
    EXPECT_STREQ(fetched.pieces[0].cgcodeb, "CB");
    EXPECT_EQ(Packed(fetched.pieces[0].fgcrate), 0.05);
    EXPECT_EQ(FieldText(fetched.pieces[1].cgoods), G("笔"));

    // Changed in the panel (the express kind back to its name) and saved.
    ShipmentRecord changed = fetched.record;
    // The server sends the code E05, while the modify call looks the kind up by name. Without this
    // step the call would be refused as an unknown kind.
    SetFieldText(changed.czefkind, G("国际快递"));
    SetFieldText(changed.cdes, G("上海"));
    SetFieldText(changed.cno, "");
    // The change carries one goods line and no pieces in place of three and two. The server must
    // end up with exactly these, so the old lines have to go rather than be added to.
    std::vector<GoodsRecord> g = {fetched.goods[0]};
    SetFieldText(g[0].cgoods, "Cap's");
    std::vector<PieceRecord> p;
    EXPECT_TRUE(ModifyUploaded(login, server, base, id, changed, g, p, prompt));
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_STREQ(g[0].cgoods, "Cap`s");
    EXPECT_EQ(Db("SELECT cdes,cno FROM rec_pre_input WHERE iid=" + std::to_string(id)), (Rows{{"上海", ""}}));
    EXPECT_EQ(Db("SELECT iid,cgoods FROM rec_pre_input_goods WHERE iid=" + std::to_string(id)),
              (Rows{{std::to_string(id), "Cap`s"}}));
    EXPECT_EQ(Db("SELECT count(*) FROM rec_pre_input_item WHERE iid=" + std::to_string(id)), (Rows{{"0"}}));

    // One the courier has processed already cannot be changed.
    Rows processed = Db("SELECT iid FROM rec_pre_input WHERE icid=1001 AND irid>0 LIMIT 1");
    ASSERT_EQ(processed.size(), 1u);
    EXPECT_FALSE(ModifyUploaded(login, server, base, std::stoi(processed[0][0]), changed, g, p, prompt));
    EXPECT_EQ(prompt.LastText(), u"修改失败。\r\n原因:已经处理");

    prompt.Clear();
    EXPECT_TRUE(DeleteUploaded(login, server, id, prompt));
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_EQ(Db("SELECT count(*) FROM rec_pre_input WHERE iid=" + std::to_string(id)), (Rows{{"0"}}));
    // The record is gone, so a second delete and the fetch after it both get -1, each worded in
    // its own way. The lookup by id thus fails openly instead of reporting success for no row.
    EXPECT_FALSE(DeleteUploaded(login, server, id, prompt));
    EXPECT_EQ(prompt.LastText(), u"操作失败。返回值：-1");
    EXPECT_EQ(FetchUploaded(login, server, id, fetched, 11, prompt), -1);
    EXPECT_EQ(prompt.LastText(), u"查询失败。返回值：-1");
}

} // namespace
} // namespace orvik
