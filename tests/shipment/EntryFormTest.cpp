/*
 * Exercises the path from a filled-in entry form to the stored shipment and back. A form is
 * checked and turned into a ShipmentRecord, which is then written under the store lock together
 * with its goods and piece lines, and loading turns a record back into a form. The fixture gives
 * each test fresh files in a temporary directory, a fixed clock and a prompt that records
 * messages, so a refusal is judged by its exact text and by what did not reach the files. Other
 * tests cover helpers that work on the form alone, such as reset, destination split and goods
 * summary, and the fee query runs against a scripted server.
 */
#include "shipment/EntryForm.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <future>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "common/Base64.h"
#include "common/FieldEncoding.h"
#include "server/Envelope.h"
#include "shipment/WaybillService.h"
#include "storage/RecordText.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"
#include "support/ThreadState.h"
#include "support/Packed.h"

namespace orvik {
namespace {

using T = EntryText;

// Expected values go through the same code page as the stored bytes. A Chinese character takes two
// bytes in GBK and an ASCII letter one, which is what the length cases below count on.
std::string G(std::u16string_view text) { return CodePage::Utf16ToGbk(text); }
// Builds texts of an exact length for the limit tests: 31 copies of a Chinese character make 62
// GBK bytes. A count of zero or less gives an empty text.
std::u16string Repeat(std::u16string_view piece, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// The length is counted in bytes of the body as passed, so Chinese text must already be converted
// to GBK before it comes here.
std::string HttpReply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class EntryFormTest : public ::testing::Test {
protected:
    // The fixed time zone keeps local-time conversions equal on every machine, and tzset makes the
    // C library take up the changed variable. A failed ASSERT here keeps the test body from
    // running on files that did not open.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
        ASSERT_TRUE(goods.OpenFile(dir / "recgoods.dat", sizeof(GoodsRecord)));
        ASSERT_TRUE(pieces.OpenFile(dir / "recweight.dat", sizeof(PieceRecord)));
        // Nothing listens on this port, so a test that needs an answer must first point the server
        // address at a scripted peer, as the fee query test does.
        server.port = test::ClosedPort();
    }

    // A form every check accepts.
    EntryForm Valid() {
        // The reset has to come first, because it empties fields such as destination and recipient
        // name that are filled in afterwards. The number is in lower case on purpose: saving turns
        // it into AB1234567, which the duplicate test relies on.
        EntryForm form = InitialEntryForm();
        ResetEntryForm(form, defaults, u"2025.02.14");
        form[T::Kind] = u"国际快递";
        form[T::Destination] = u"美国纽约";
        form[T::Number] = u"ab1234567";
        form[T::RecipientName] = u"张三";
        form[T::RecipientPhone] = u"13800138000";
        form[T::RecipientAddress] = u"朝阳路 8 号";
        form[T::Weight] = u"1.25";
        return form;
    }

    // Takes the form by reference because building can write back to it: an assigned waybill
    // number appears in the form as well as in the record.
    std::optional<ShipmentRecord> Build(EntryForm& form) {
        EntryContext context{&numbering, 'D'};
        return BuildShipmentRecord(form, context, prompt);
    }

    // A form refused by the checks never reaches the store. In that case savedRecord still holds
    // the record of an earlier save, so its iid may be used only after a successful one.
    bool Save(EntryForm& form) {
        std::optional<ShipmentRecord> record = Build(form);
        if (!record)
            return false;
        savedRecord = *record;
        return StoreShipment(store, form, savedRecord, prompt);
    }

    // Members are built in this order and destroyed in reverse. The directory comes first so that
    // it outlives the files opened in it, and the files and the lock precede the store that is
    // built from them.
    test::TempDir dir;
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
    std::mutex lock;
    ShipmentStore store{shipments, goods, pieces, lock};
    LoginState login;
    ServerAddress server;
    // Noon on 14 February 2025, the same day that Valid() passes as business date.
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 2 / 14} + std::chrono::hours{12}};
    // Depends on login, server, shipments and clock, so it must stay declared after them. The 3
    // shows up in locally made numbers just before the XXXXX placeholder.
    WaybillNumbering numbering{login, server, 3, shipments, clock, {2000, 2000}};
    // The reset test expects 深圳 as origin and 李四 as sender name from this list, so changing an
    // entry here changes expectations further down.
    EntryDefaults defaults{u"深圳", u"业务部", u"李四", u"0755-1234567", u"518000", u"", u"宝安区", u"中国",
                           u"广东", u"深圳", u"", u""};
    RecordingPrompt prompt;
    ShipmentRecord savedRecord{};
};

TEST_F(EntryFormTest, ChecksStopAtTheFirstFaultInTheirOrder) {
    // Eight fields are wrong at once, so the order of the messages reveals the order of the
    // checks. There are nine steps because the weight is first mended to a number that parses but
    // is too large.
    EntryForm form = Valid();
    form[T::Date] = u"2024.2.30";
    form[T::Origin] = Repeat(u"出", 32);          // 64 bytes
    form[T::RecipientAddress] = u"1234";          // 4 bytes
    form[T::RecipientPhone] = u"";
    form[T::SenderName] = Repeat(u"李", 16);     // 32 bytes
    form[T::Transfer] = Repeat(u"x", 31);
    form[T::Weight] = u"1,5kg";
    form[T::Items] = u"0";
    // Each message names the first fault left; mending it shows the next.
    const std::vector<std::pair<std::u16string, std::function<void(EntryForm&)>>> steps = {
        {u"业务日期数据不合法。", [](EntryForm& f) { f[T::Date] = u"2024-03-05"; }},
        {u"[出发地]长度不得超过 62 字符。", [](EntryForm& f) { f[T::Origin] = u"深圳"; }},
        {u"[收件地址]不得短于 5 字符。", [](EntryForm& f) { f[T::RecipientAddress] = u"12345"; }},
        {u"[收件电话]不得短于 7 字符。", [](EntryForm& f) { f[T::RecipientPhone] = u"1234567"; }},
        {u"[发件人]长度不得超过 30 字符。", [](EntryForm& f) { f[T::SenderName] = u"李四"; }},
        {u"[转单号]长度不得超过 30 字符。", [](EntryForm& f) { f[T::Transfer] = u"t1"; }},
        {u"[重量]请输入数字。", [](EntryForm& f) { f[T::Weight] = u"9223372036854775.807"; }},
        // The saturated sum of two huge piece lines: more grams than travel.
        {u"[重量]数值过大。", [](EntryForm& f) { f[T::Weight] = u"1.5"; }},
        {u"[件数]不得小于 1。", [](EntryForm& f) { f[T::Items] = u"2"; }},
    };
    // Exactly one message per attempt proves that checking stops at the first problem, and the
    // count of zero that nothing was stored on the way. The mend runs last, so the next pass meets
    // the next problem. The huge weight 9223372036854775.807 is 9223372036854775807 in
    // thousandths, the largest signed 64-bit value.
    for (const auto& [message, mend] : steps) {
        prompt.Clear();
        EXPECT_FALSE(Save(form));
        ASSERT_EQ(prompt.Entries().size(), 1u);
        EXPECT_EQ(prompt.LastText(), message);
        EXPECT_EQ(prompt.Entries()[0].caption, u"数据错误");
        EXPECT_EQ(shipments.GetCount(), 0);
        mend(form);
    }
    prompt.Clear();
    ASSERT_TRUE(Save(form));
    EXPECT_TRUE(prompt.Entries().empty());
    const ShipmentRecord* stored = shipments.RecordById(savedRecord.iid);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Packed(stored->ddate.year), 2024);
    EXPECT_EQ(Packed(stored->ddate.month), 3);
    EXPECT_EQ(Packed(stored->ddate.day), 5);
    EXPECT_EQ(FieldText(stored->cno), "T1"); // the transfer number is upper-cased
    EXPECT_EQ(Packed(stored->iitem), 2);
    EXPECT_DOUBLE_EQ(Packed(stored->fweight), 1.5);
}

// Limits are measured after conversion to GBK, not in typed characters: seven Chinese characters
// and one letter are 15 bytes and fit the tag, while eight Chinese characters are 16 and do not.
TEST_F(EntryFormTest, ByteLimitsCountGbkBytes) {
    struct Case {
        EntryText text;
        std::u16string value;
        std::u16string message; // empty: accepted
    };
    // Most limits are tried in pairs, one value that just fits and one that is just over. The
    // sender city has an odd limit of 63, so 31 Chinese characters leave room for one more letter,
    // but a 32nd character makes 64 bytes. A name of blanks, the wide U+3000 included, is trimmed
    // to nothing and then fails the minimum length.
    const std::vector<Case> cases = {
        {T::Tag, Repeat(u"标", 7) + u"x", u""},                                  // 15 bytes
        {T::Tag, Repeat(u"标", 8), u"[标签]长度不得超过 15 字符。"},           // 16
        {T::RecipientName, Repeat(u"名", 31), u""},                              // 62
        {T::RecipientName, u"a" + Repeat(u"名", 31), u"[收件人]长度不得超过 62 字符。"},
        {T::RecipientName, u"  \u3000 ", u"[收件人]不得短于 1 字符。"}, // blanks trimmed
        {T::Money, u"人民币", u"[货币]长度不得超过 3 字符。"},
        {T::SenderCity, Repeat(u"城", 31) + u"c", u""},                          // 63
        {T::SenderCity, Repeat(u"城", 32), u"[发件城市]长度不得超过 63 字符。"},
        {T::Spare5, Repeat(u"备", 127), u""},                                    // 254
        {T::Spare5, Repeat(u"备", 127) + u"x", u"[备用五]长度不得超过 254 字符。"},
    };
    // Each case starts from a fresh valid form, so the field under test is the only possible
    // reason for a refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(CodePage::Utf16ToUtf8(c.value));
        EntryForm form = Valid();
        form[c.text] = c.value;
        prompt.Clear();
        std::optional<ShipmentRecord> record = Build(form);
        EXPECT_EQ(record.has_value(), c.message.empty());
        // With the prompt cleared, the last text is empty when nothing was shown, so this one
        // comparison also proves that accepted values raise no message.
        EXPECT_EQ(prompt.LastText(), c.message);
    }
}

// A recipient text with characters outside GBK is stored as a BEL byte followed by the Base64 of
// its UTF-8 bytes, so nothing is lost. Other fields have no such form and take the nearest plain
// letter, as José becomes Jose.
TEST_F(EntryFormTest, RecipientTextsKeepWhatGbkLacksOtherTextsFold) {
    EntryForm form = Valid();
    form[T::RecipientName] = u"Łukasz Wróbel";
    form[T::RecipientCity] = u"Kraków";
    form[T::SenderName] = u"José";
    std::optional<ShipmentRecord> record = Build(form);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->crname[0], '\a');
    EXPECT_EQ(DecodeFieldText(FieldText(record->crname)), u"Łukasz Wróbel");
    EXPECT_EQ(DecodeFieldText(FieldText(record->crcity)), u"Kraków");
    EXPECT_EQ(FieldText(record->csname), "Jose");

    // Loading turns the foreign form back into the operator's text.
    EntryForm loaded = InitialEntryForm();
    LoadEntryForm(loaded, *record, {}, {});
    EXPECT_EQ(loaded[T::RecipientName], u"Łukasz Wróbel");
    EXPECT_EQ(loaded[T::RecipientCity], u"Kraków");
}

// The six recipient fields are checked on the whole converted text: GBK, or
// the foreign form when GBK lacks a character and that form fits, else GBK
// with "?". Too long is refused with the field's message and nothing stored.
TEST_F(EntryFormTest, RecipientTextsAreCheckedWholeNeverCut) {
    // The offset lets one loop read the raw bytes of six different record fields. The limits must
    // match those in the messages, since the expected message text is built from them.
    const struct {
        EntryText text;
        const char* label;
        int limit;
        std::size_t offset;
    } fields[] = {
        {T::RecipientName, "收件人", 62, offsetof(ShipmentRecord, crname)},
        {T::RecipientCompany, "收件单位", 254, offsetof(ShipmentRecord, crunit)},
        {T::RecipientAddress, "收件地址", 254, offsetof(ShipmentRecord, craddr)},
        {T::RecipientCountry, "收件国家", 126, offsetof(ShipmentRecord, crcountry)},
        {T::RecipientProvince, "收件省州", 62, offsetof(ShipmentRecord, crprovince)},
        {T::RecipientCity, "收件城市", 126, offsetof(ShipmentRecord, crcity)},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.label);
        const int half = f.limit / 2;
        // The smallest count that does not fit. For limit 62 it is 16: 48 UTF-8 bytes become 64
        // Base64 characters plus the mark, 65 in all, while 15 syllables need only 61. The text
        // then falls back to GBK with one "?" per syllable, which is 16 bytes and fits.
        const int overBase64 = f.limit / 4 + 1; // Hangul syllables whose foreign form is too long
        const std::u16string tooLong = u"[" + CodePage::Utf8ToUtf16(f.label) + u"]长度不得超过 " +
                                       CodePage::Utf8ToUtf16(std::to_string(f.limit)) + u" 字符。";
        // For limit 62, 31 Chinese characters fill the field and 32 are refused; 30 of them with
        // "ab" make 62 bytes, with "abc" 63. One Hangul syllable before 31 Chinese characters
        // gives 1 + 62 = 63 bytes and is refused, before 30 it gives 61 and is stored with a
        // leading "?".
        const struct {
            std::u16string typed;
            std::optional<std::string> stored; // nothing: refused
        } cases[] = {
            {Repeat(u"张", half), G(Repeat(u"张", half))},
            {Repeat(u"张", half + 1), std::nullopt},
            {u"김철수", "\a" + Base64Encode(CodePage::Utf16ToUtf8(u"김철수"))},
            {Repeat(u"김", overBase64), std::string(static_cast<std::size_t>(overBase64), '?')},
            {Repeat(u"张", half - 1) + u"ab", G(Repeat(u"张", half - 1) + u"ab")},
            {Repeat(u"张", half - 1) + u"abc", std::nullopt},
            {u"김" + Repeat(u"张", half), std::nullopt}, // GBK with "?" is one byte over
            {u"김" + Repeat(u"张", (f.limit - 1) / 2), "?" + G(Repeat(u"张", (f.limit - 1) / 2))},
        };
        for (const auto& c : cases) {
            EntryForm form = Valid();
            form[f.text] = c.typed;
            prompt.Clear();
            const int before = shipments.GetCount();
            // Records stored by earlier cases stay in the file, so each case needs its own number
            // or it would be refused as a duplicate. With id 1 this gives WH10000, whose seven
            // characters are just enough not to be replaced by an assigned number.
            form[T::Number] = u"WH" + CodePage::Utf8ToUtf16(std::to_string(shipments.GetNextId())) + u"0000";
            const bool saved = Save(form);
            EXPECT_EQ(saved, c.stored.has_value()) << CodePage::Utf16ToUtf8(c.typed);
            if (!c.stored) {
                EXPECT_EQ(prompt.LastText(), tooLong);
                EXPECT_EQ(shipments.GetCount(), before);
                continue;
            }
            const ShipmentRecord* stored = shipments.RecordById(savedRecord.iid);
            ASSERT_NE(stored, nullptr);
            const char* field = reinterpret_cast<const char*>(stored) + f.offset;
            // The read is bounded so that a field without a terminating NUL cannot run on through
            // the record. The two extra bytes make a text that exceeds its limit show up as a
            // mismatch.
            EXPECT_EQ(std::string(field, strnlen(field, static_cast<std::size_t>(f.limit) + 2)), *c.stored);
        }
    }
}

// BEL or ACK in front would read back as the mark of the Base64 form, NUL
// would end the field: all three are stored as "?", as in the other fields.
TEST_F(EntryFormTest, RecipientControlBytesReadBackAsQuestionMarks) {
    // The ACK case is written as two literals because a hex escape takes in all hex digits that
    // follow, and A, B and C are such digits. The NUL case passes a length of 3, since the text
    // would otherwise end at the NUL.
    const struct {
        std::u16string typed, stored;
    } cases[] = {
        {u"\aABC", u"?ABC"},
        {u"\x06" u"ABC", u"?ABC"},
        {std::u16string(u"A\0B", 3), u"A?B"},
        {u"\aŁukasz", u"?Łukasz"}, // the Base64 form keeps the replacement too
    };
    for (const auto& c : cases) {
        EntryForm form = Valid();
        form[T::RecipientName] = c.typed;
        // The position in the table becomes a digit, giving AB0234567, AB1234567 and so on, so
        // that the saved records do not clash as duplicates.
        form[T::Number] = u"AB" + std::u16string(1, static_cast<char16_t>(u'0' + (&c - cases))) + u"234567";
        ASSERT_TRUE(Save(form));
        const ShipmentRecord* stored = shipments.RecordById(savedRecord.iid);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(DecodeFieldText(FieldText(stored->crname)), c.stored);
        EntryForm loaded = InitialEntryForm();
        LoadEntryForm(loaded, *stored, {}, {});
        EXPECT_EQ(loaded[T::RecipientName], c.stored);
    }
}

// Length is checked before the date itself: 24.3.5 has six characters and gets the length message,
// while 24.03.05 has eight and is refused as a date.
TEST_F(EntryFormTest, BusinessDates) {
    struct Case {
        std::u16string text;
        int year, month, day; // 0: refused
        std::u16string message;
    };
    // A date must exist in the calendar and lie in an accepted range of years: 29 February passes
    // in 2000 but not in 2023, and 2100.02.28 is refused although the day exists. The run of 20
    // digits exceeds even an unsigned 64-bit number and must be refused, not wrapped into some
    // valid date.
    const std::vector<Case> cases = {
        {u"2024.2.30", 0, 0, 0, u"业务日期数据不合法。"},
        {u"2024-03-05", 2024, 3, 5, u""},
        {u"2024年3月5日", 2024, 3, 5, u""},
        {u"24.3.5", 0, 0, 0, u"[业务日期]不得短于 8 字符。"},
        {u"24.03.05", 0, 0, 0, u"业务日期数据不合法。"}, // year 24: no operator means it
        {u"2000.02.29", 2000, 2, 29, u""},
        {u"2100.02.28", 0, 0, 0, u"业务日期数据不合法。"},
        {u"2023.02.29", 0, 0, 0, u"业务日期数据不合法。"},
        {u"2024年12月", 0, 0, 0, u"业务日期数据不合法。"}, // a missing day counts as 0
        {u"20240305000000000000", 0, 0, 0, u"业务日期数据不合法。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CodePage::Utf16ToUtf8(c.text));
        EntryForm form = Valid();
        form[T::Date] = c.text;
        prompt.Clear();
        std::optional<ShipmentRecord> record = Build(form);
        ASSERT_EQ(record.has_value(), c.year != 0);
        EXPECT_EQ(prompt.LastText(), c.message);
        if (record) {
            EXPECT_EQ(Packed(record->ddate.year), c.year);
            EXPECT_EQ(Packed(record->ddate.month), c.month);
            EXPECT_EQ(Packed(record->ddate.day), c.day);
        }
    }
    // Stepping goes down the list and wraps from the last entry to the first. A date that is not
    // in the list also leads to the first entry.
    std::array<std::u16string, 3> dates = {u"2025.02.14", u"2025.02.13", u"2025.02.12"};
    EXPECT_EQ(NextBusinessDate(u"2025.02.14", dates), u"2025.02.13");
    EXPECT_EQ(NextBusinessDate(u"2025.02.13", dates), u"2025.02.12");
    EXPECT_EQ(NextBusinessDate(u"2025.02.12", dates), u"2025.02.14");
    EXPECT_EQ(NextBusinessDate(u"2024.1.1", dates), u"2025.02.14");
}

TEST_F(EntryFormTest, TypedNumbersOfSixCharactersAreReplaced) {
    // Six characters are too short for a waybill number, and with numbering available the text is
    // replaced, not refused.
    EntryForm form = Valid();
    form[T::Number] = u"ab1234";
    std::optional<ShipmentRecord> record = Build(form);
    ASSERT_TRUE(record);
    // Nobody logged in: the local number (date code, id, program number, placeholder).
    EXPECT_EQ(FieldText(record->cnum), "CF500013XXXXX");
    EXPECT_EQ(form[T::Number], u"CF500013XXXXX");

    form = Valid();
    // Blanks are trimmed before the length counts: seven characters remain, so the number is kept
    // and only upper-cased.
    form[T::Number] = u" ab12345 ";
    record = Build(form);
    ASSERT_TRUE(record);
    EXPECT_EQ(FieldText(record->cnum), "AB12345");

    // Without numbering (the server-mode save) a short number is simply refused.
    form = Valid();
    form[T::Number] = u"ab1234";
    EntryContext context{nullptr, 'D'};
    EXPECT_FALSE(BuildShipmentRecord(form, context, prompt));
    EXPECT_EQ(prompt.LastText(), u"[运单号]不得短于 7 字符。");
}

TEST_F(EntryFormTest, NewShipmentStoredWithItsLines) {
    EntryForm form = Valid();
    // Both lines carry the same provisional id 99, so the later check for different ids shows that
    // the store gave out its own.
    for (auto [name, quantity] : {std::pair{u"书", 2}, std::pair{u"笔", 3}}) {
        GoodsRecord line{};
        SetFieldText(line.cgoods, G(name));
        line.iquantity = quantity;
        line.fprice = 1.5;
        line.id = 99; // provisional ids from the dialog are replaced
        form.goods.push_back(line);
    }
    PieceRecord piece{};
    piece.iweight = 2000;
    piece.ilong = piece.iwidth = piece.iheight = 10;
    form.pieces.push_back(piece);
    ASSERT_TRUE(Save(form));

    ASSERT_EQ(shipments.GetCount(), 1);
    const ShipmentRecord* stored = shipments.RecordById(savedRecord.iid);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Packed(stored->ngoodslines), 2);
    EXPECT_EQ(Packed(stored->npiecelines), 1);
    // The size text comes from the piece line's three measures and ends in the same D that the
    // fixture passes in its EntryContext.
    EXPECT_EQ(FieldText(stored->clwh), "10*10*10D");
    std::vector<GoodsRecord> lines;
    ASSERT_EQ(goods.CopyByOwner(lines, savedRecord.iid), 2);
    EXPECT_EQ(FieldText(lines[1].cgoods), G(u"笔"));
    EXPECT_NE(Packed(lines[0].id), lines[1].id);
    std::vector<PieceRecord> pieceLines;
    ASSERT_EQ(pieces.CopyByOwner(pieceLines, savedRecord.iid), 1);
    EXPECT_EQ(Packed(pieceLines[0].iweight), 2000);

    // Loading it back gives the same texts and numbers.
    EntryForm loaded = InitialEntryForm();
    LoadEntryForm(loaded, *stored, lines, pieceLines);
    EXPECT_EQ(loaded.currentId, savedRecord.iid);
    // The number was typed in lower case and is stored in upper case, so this comparison holds
    // only because building the record also wrote the upper-case text back to the form.
    for (EntryText t : {T::Destination, T::Kind, T::Number, T::RecipientName, T::RecipientAddress, T::SenderName,
                        T::Origin, T::Date})
        EXPECT_EQ(loaded[t], form[t]);
    // The typed 1.25 comes back with three decimals. The piece line of 2000 does not override the
    // weight entered in the form.
    EXPECT_EQ(loaded[T::Weight], u"1.250");
    EXPECT_EQ(loaded[T::UnitPrice], u"1.00");
    EXPECT_EQ(loaded.goods.size(), 2u);
}

TEST_F(EntryFormTest, ExistingShipmentReplacesPiecesOnlyWhenTheyChanged) {
    EntryForm form = Valid();
    PieceRecord piece{};
    piece.iweight = 1000;
    form.pieces = {piece, piece};
    ASSERT_TRUE(Save(form));
    const int id = savedRecord.iid;
    ASSERT_EQ(pieces.GetCount(), 2);

    EntryForm again = InitialEntryForm();
    // The form is loaded with one piece although two are stored. This mismatch makes it visible
    // whether a save rewrites the piece lines.
    LoadEntryForm(again, *shipments.RecordById(id), {}, {piece});
    again[T::Memo] = u"改过";
    ASSERT_TRUE(Save(again));
    EXPECT_EQ(pieces.GetCount(), 2); // not changed: the stored lines stay
    EXPECT_EQ(FieldText(shipments.RecordById(id)->cmemo), G(u"改过"));

    // With the flag set, the two stored lines give way to the single one in the form, and the
    // shipment is still updated in place, not added a second time.
    again.piecesChanged = true;
    ASSERT_TRUE(Save(again));
    EXPECT_EQ(pieces.GetCount(), 1);
    EXPECT_EQ(shipments.GetCount(), 1);
}

// The first number is typed in lower case and the second in upper case, so the comparison has to
// work on the upper-cased form. The unchanged goods count shows that the refused shipment left no
// lines behind either.
TEST_F(EntryFormTest, DuplicateNumberStoresNothing) {
    EntryForm first = Valid();
    GoodsRecord line{};
    SetFieldText(line.cgoods, "pen");
    first.goods = {line};
    ASSERT_TRUE(Save(first));
    const int firstId = savedRecord.iid;
    EntryForm second = Valid();
    second[T::Number] = u"AB1234567";
    second.goods = {line};
    EXPECT_FALSE(Save(second));
    EXPECT_EQ(prompt.LastText(), u"相同运单号的记录已经存在。");
    EXPECT_EQ(shipments.GetCount(), 1);
    EXPECT_EQ(goods.GetCount(), 1);

    // Saving the shipment itself again is no duplicate.
    EntryForm same = InitialEntryForm();
    // Loading sets the form's current id, by which the save recognises the record with this number
    // as the shipment being edited.
    LoadEntryForm(same, *shipments.RecordById(firstId), {}, {});
    EXPECT_TRUE(Save(same));
}

// The other shipment is saved first and is the only record left after the removal. A save that
// went by an outdated position, or that added the missing shipment again, would show in its number
// or in the count.
TEST_F(EntryFormTest, ShipmentRemovedMeanwhileIsNotWrittenElsewhere) {
    EntryForm other = Valid();
    other[T::Number] = u"OTHER0001";
    ASSERT_TRUE(Save(other));
    EntryForm form = Valid();
    ASSERT_TRUE(Save(form));
    const int id = savedRecord.iid;

    EntryForm editing = InitialEntryForm();
    LoadEntryForm(editing, *shipments.RecordById(id), {}, {});
    editing[T::Memo] = u"操作员的输入";
    RemoveShipment(store, id); // accepted by an upload meanwhile

    prompt.Clear();
    EXPECT_FALSE(Save(editing));
    EXPECT_EQ(prompt.LastText(), kShipmentGoneText);
    EXPECT_EQ(shipments.GetCount(), 1);
    EXPECT_EQ(FieldText(shipments.At<ShipmentRecord>(0)->cnum), "OTHER0001");
    // The refusal leaves the form untouched, so the typed text is not lost with the removed
    // record.
    EXPECT_EQ(editing[T::Memo], u"操作员的输入");
}

TEST_F(EntryFormTest, SaveWaitsForTheStoreLock) {
    EntryForm form = Valid();
    // The record is built before the lock is taken, so the second thread does nothing but store
    // it.
    std::optional<ShipmentRecord> record = Build(form);
    ASSERT_TRUE(record);
    std::unique_lock held(lock);
    // Stays 0 until the saving thread has started and published its kernel thread id, by which the
    // helper finds the thread to watch.
    std::atomic<pid_t> saverThread{0};
    std::atomic<bool> saved{false};
    // The async policy is required: a deferred task would run only inside get(), on this same
    // thread, and nothing would ever wait on the lock.
    auto saving = std::async(std::launch::async, [&] {
        saverThread = ::gettid();
        const bool stored = StoreShipment(store, form, *record, prompt);
        saved = true;
        return stored;
    });
    // The holder goes on once the saver waits on the store lock (or has saved past it).
    EXPECT_TRUE(test::SeeThreadWaitOn(saverThread, lock, [&] { return saved.load(); }))
        << "the save never waited on the store lock";
    // Checks made while the lock is held must not be ASSERTs. An early return would destroy the
    // future first, which waits for the saver, while the saver waits for the lock that is released
    // only afterwards.
    EXPECT_FALSE(saved) << "saved while the store lock was held";
    EXPECT_EQ(shipments.GetCount(), 0);
    // Must come before get(), since the saver cannot finish while this thread holds the lock.
    held.unlock();
    EXPECT_TRUE(saving.get());
    EXPECT_EQ(shipments.GetCount(), 1);
}

TEST_F(EntryFormTest, ResetKeepsDateLockedFieldsAndFixedGoods) {
    // Every value set here differs from what a reset would put in, so each check below tells a
    // kept field from a refilled one.
    EntryForm form = Valid();
    form[T::Goods] = u"衣服";
    form[T::Declared] = u"30";
    form[T::CodeA] = u"6109";
    form[T::Origin] = u"广州";
    form[T::RecipientName] = u"王五";
    form[T::Number] = u"AB1234567";
    form[T::Date] = u"2025.01.02";
    form.locks[static_cast<int>(EntryLock::Origin)] = true;
    form.locks[static_cast<int>(EntryLock::RecipientName)] = true;
    form.locks[static_cast<int>(EntryLock::Number)] = true;
    form.keepGoods = true;
    form.currentId = 7;
    // The date passed in is ignored because the form already has one. The goods fields survive
    // through keepGoods, origin and recipient name through their locks, and the unlocked
    // destination is emptied.
    ResetEntryForm(form, defaults, u"2025.02.14");
    EXPECT_EQ(form.currentId, -1);
    EXPECT_EQ(form[T::Date], u"2025.01.02");
    EXPECT_EQ(form[T::Goods], u"衣服");
    EXPECT_EQ(form[T::Declared], u"30");
    EXPECT_EQ(form[T::CodeA], u"6109");
    EXPECT_EQ(form[T::Origin], u"广州");
    EXPECT_EQ(form[T::RecipientName], u"王五");
    EXPECT_EQ(form[T::Number], u""); // a locked number stays empty: every save assigns one
    EXPECT_EQ(form[T::Destination], u"");
    EXPECT_EQ(form[T::SenderName], u"李四");

    form.keepGoods = false;
    form.locks = {};
    // Only an empty date takes the one passed to the reset.
    form[T::Date] = u"";
    ResetEntryForm(form, defaults, u"2025.02.14");
    EXPECT_EQ(form[T::Date], u"2025.02.14");
    EXPECT_EQ(form[T::Goods], u"");
    EXPECT_EQ(form[T::Declared], u"0.00");
    EXPECT_EQ(form[T::CodeA], u"");
    EXPECT_EQ(form[T::GoodsOrigin], u"CN");
    EXPECT_EQ(form[T::UnitPrice], u"1.00");
    EXPECT_EQ(form[T::Origin], u"深圳");
    EXPECT_EQ(form[T::RecipientName], u"");
}

TEST_F(EntryFormTest, DestinationSplit) {
    struct Case {
        std::u16string chinese;
        std::string english;
        int region;
        std::u16string country, province, city;
    };
    // Regions 0 and 1 give 中国 as country and split off a province, while region 2 looks for a
    // known country name in front. 印度尼西亚X must not be taken for 印度 followed by 尼西亚X, so the longer
    // name has to win. When no country can be split off, or nothing follows it, the English name
    // becomes the country.
    const std::vector<Case> cases = {
        {u"广东深圳", "Shenzhen", 0, u"中国", u"广东", u"深圳"},
        {u"北京", "Beijing", 0, u"中国", u"北京", u"北京"},
        {u"重庆市", "Chongqing", 0, u"中国", u"重庆", u"重庆市"}, // "市" alone is too short for a city
        {u"黑龙江哈尔滨", "Harbin", 0, u"中国", u"黑龙江", u"哈尔滨"},
        {u"香港九龙", "Kowloon", 1, u"中国", u"香港", u"九龙"},
        {u"杭州", "Hangzhou", 0, u"中国", u"旧省", u"旧市"}, // no province: left as they were
        {u"美国纽约", "New York", 2, u"美国", u"纽约", u""},
        {u"印度尼西亚X", "Indonesia X", 2, u"印度尼西亚", u"X", u""},
        {u"印度孟买", "Mumbai", 2, u"印度", u"孟买", u""},
        {u"美国", "USA", 2, u"USA", u"", u""}, // the name alone: no province to split off
        {u"阿联酋迪拜", "Dubai UAE", 2, u"Dubai UAE", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CodePage::Utf16ToUtf8(c.chinese));
        EntryForm form = Valid();
        // Marker values that no split produces. They show which fields are overwritten, which are
        // emptied and which are left alone, as for 杭州, where no province is recognised.
        form[T::RecipientProvince] = u"旧省";
        form[T::RecipientCity] = u"旧市";
        form[T::RecipientPostcode] = u"KEEP";
        DestinationRecord d;
        d.region = static_cast<std::uint8_t>(c.region);
        d.chineseName = G(c.chinese);
        d.englishName = c.english;
        ApplyDestination(form, d);
        EXPECT_EQ(form.language, c.region);
        EXPECT_EQ(form[T::RecipientCountry], c.country);
        EXPECT_EQ(form[T::RecipientProvince], c.province);
        EXPECT_EQ(form[T::RecipientCity], c.city);
        EXPECT_EQ(form[T::RecipientPostcode], u"KEEP"); // no postal code: kept
    }
    EntryForm form = Valid();
    DestinationRecord d;
    d.chineseName = G(u"浙江杭州");
    d.postcode = "310000";
    ApplyDestination(form, d);
    EXPECT_EQ(form[T::RecipientPostcode], u"310000");
}

TEST_F(EntryFormTest, GoodsSummary) {
    EntryForm form = Valid();
    // Without goods lines there is nothing to sum up, and the caller learns this from the result.
    EXPECT_FALSE(SummarizeGoods(form));
    for (auto [name, quantity, price] : {std::tuple{u"书", 2, 10.0}, std::tuple{u"笔", 3, 1.5}, std::tuple{u"纸", 1, 5.0}}) {
        GoodsRecord line{};
        SetFieldText(line.cgoods, G(name));
        line.iquantity = quantity;
        line.fprice = price;
        form.goods.push_back(line);
    }
    ASSERT_TRUE(SummarizeGoods(form));
    EXPECT_EQ(form[T::Goods], u"书,笔,纸");
    EXPECT_EQ(form[T::TransNote], u"2,3,1");
    EXPECT_EQ(form[T::Quantity], u"6");
    EXPECT_EQ(form[T::Declared], u"29.50");
    // The total is 2 × 10 + 3 × 1.5 + 1 × 5 = 29.50 for 6 items. The unit price 4.9166 is cut to
    // 4.91, where rounding would give 4.92.
    EXPECT_EQ(form[T::UnitPrice], u"4.91");

    // Long Chinese lists are cut in bytes on a character boundary, and the save takes its own summary.
    form.goods.clear();
    // Names of two and eight bytes alternate, and with the commas the full list would take 719
    // bytes, far beyond the 254 allowed. The mixed widths make it likely that a cut by bytes alone
    // would land inside a character.
    for (int i = 0; i < 120; ++i) {
        GoodsRecord line{};
        SetFieldText(line.cgoods, G(i % 2 ? u"电子产品" : u"衣"));
        line.iquantity = 10 + i;
        form.goods.push_back(line);
    }
    ASSERT_TRUE(SummarizeGoods(form));
    std::string description = G(form[T::Goods]);
    EXPECT_LE(description.size(), 254u);
    EXPECT_GE(description.size(), 249u);
    EXPECT_EQ(description.substr(description.size() - 3), "...");
    // Half a character at the cut would decode to "?", so its absence shows that the cut fell
    // between characters.
    EXPECT_EQ(CodePage::GbkToUtf16(description.substr(0, description.size() - 3)).find(u'?'), std::u16string::npos);
    EXPECT_EQ(form[T::TransNote].substr(form[T::TransNote].size() - 3), u"...");
    EXPECT_EQ(form[T::Declared], u"0.00");
    // The lines have quantities but no price, so both the total and the unit price come out as
    // zero.
    EXPECT_EQ(form[T::UnitPrice], u"0.00");
    EXPECT_TRUE(Build(form));
}

TEST_F(EntryFormTest, SmallRules) {
    EXPECT_EQ(FilterCode(true, false), 0);
    EXPECT_EQ(FilterCode(false, true), 1);
    EXPECT_EQ(FilterCode(true, true), 2);
    EXPECT_EQ(FilterCode(false, false), 2);
    EXPECT_EQ(SettlementForPayway(2), u"CC");
    EXPECT_EQ(SettlementForPayway(0), u"PP");
    // A phone number is taken over for SMS only if it has 8 to 22 characters after trimming; both
    // ends of that range are tried here.
    EXPECT_EQ(SmsFromPhone(u"1234567"), std::nullopt);
    EXPECT_EQ(SmsFromPhone(u" 12345678 "), u"12345678");
    EXPECT_EQ(SmsFromPhone(Repeat(u"1", 22)), Repeat(u"1", 22));
    EXPECT_EQ(SmsFromPhone(Repeat(u"1", 23)), std::nullopt);
}

TEST_F(EntryFormTest, FeeQueryAsksTheServerAndShowsItsNote) {
    CBaseData baseData;
    // The one row of this table links the kind 国际快递 to the code E05, which the request is later
    // expected to carry in place of the name.
    baseData.LoadText("CD\nEMB\nE05\t" + G(u"国际快递") + "\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
    EntryForm form = Valid();
    form.itemType = 1;

    EXPECT_FALSE(QueryFee(form, login, server, baseData, prompt)); // not logged in: nothing asked
    EXPECT_TRUE(prompt.Entries().empty());

    login.workPeriod = 77;
    login.clientNumber = 1001;
    // The first line of the reply is the price and the rest, up to the BEL, is the note. The price
    // is shown with two decimals and <BR> becomes a line break in the message.
    test::ScriptedPeer peer({HttpReply("86.5\n" + G(u"首重") + "<BR>" + G(u"续重") + "\a")});
    server.port = peer.Port();
    ASSERT_TRUE(QueryFee(form, login, server, baseData, prompt));
    EXPECT_EQ(form[T::Amount], u"86.50");
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.LastText(), u"首重\r\n续重");
    EXPECT_EQ(prompt.Entries()[0].caption, u"报价查询结果");
    ASSERT_EQ(peer.Requests().size(), 1u);
    const std::string request = peer.Requests()[0];
    // The weight of 1.25 travels as the whole number 1250, that is in grams.
    EXPECT_NE(request.find("<OP>3</OP><ID>1</ID><NUMBER>1250</NUMBER>"), std::string::npos);
    EXPECT_NE(request.find("<DATA>" + G(u"美国纽约") + "\nE05\n\a</DATA>"), std::string::npos);

    prompt.Clear();
    form[T::Kind] = u"无此类别";
    EXPECT_FALSE(QueryFee(form, login, server, baseData, prompt));
    EXPECT_EQ(prompt.LastText(), u"快递类别不存在。");
    // The count is still one: an unknown kind is refused before the server is contacted.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

} // namespace
} // namespace orvik
