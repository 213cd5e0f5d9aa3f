/*
 * Feeds small GBK base data texts to CBaseData and checks the destinations, express kinds and
 * volume letter that come out. Most tests build a text with BaseText, hand it to LoadText and then
 * query the destination table or the kind list, while one test goes through a masked file and
 * LoadBaseData. Two further tests generate random records and compare the table's index order and
 * suggestion scan with slow, plain versions written out here. Expected Chinese texts pass through
 * G first, because names are stored and searched as GBK bytes.
 */
#include "server/BaseData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/CodePage.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

// Base data text as the server sends it (before masking), GBK.
std::string BaseText(const std::string& kinds, const std::string& places, const std::string& served, char letter = 'D') {
    // Each argument must end its own last line: without that newline the closing marker (EME, GPE
    // or EPE) would stick to the last record. The BEL closes the whole text.
    return std::string("C") + letter + "\nEMB\n" + kinds + "EME\n\nGPB\n" + places + "GPE\n\nEPB\n" + served + "EPE\n\a";
}

// The counts of five kinds further down rest on this list. G runs during the dynamic
// initialisation of this constant, outside any test body.
const std::string kKinds = "E01\t" + G("标准快递") + "\nE02\t" + G("经济快递") + "\nE03\t" + G("次日达") + "\nE04\t" +
                           G("同城速递") + "\nE05\t" + G("国际快递") + "\n";

TEST(BaseDataTest, DestinationLineFieldByField) {
    CBaseData data;
    // The first tab field holds two numbers parted by a blank, so "1 2" gives region 1 and second
    // 2. Code, second key, postcode, Chinese name and English name follow, one per tab.
    data.LoadText(BaseText(kKinds, "1 2\tHZ\tZJ\t0571\t" + G("浙江杭州") + "\tHangzhou\n", ""), {});
    ASSERT_EQ(data.Destinations().Size(), 1u);
    const DestinationRecord& r = data.Destinations().At(0);
    EXPECT_EQ(r.sequence, 1);
    EXPECT_EQ(r.region, 1);
    EXPECT_EQ(r.second, 2);
    EXPECT_EQ(r.code, "HZ");
    EXPECT_EQ(r.secondKey, "ZJ");
    EXPECT_EQ(r.postcode, "0571");
    EXPECT_EQ(r.chineseName, G("浙江杭州"));
    EXPECT_EQ(r.englishName, "Hangzhou");
    EXPECT_EQ(data.VolumeLetter(), 'D');

    const CDestinationTable& t = data.Destinations();
    // The lookups are compared by address, so they must hand out pointers to the table's own
    // record and not to copies of it.
    EXPECT_EQ(t.Resolve(G("杭州")), &r);
    EXPECT_EQ(t.Suggest("0571")[0], &r); // postal code index
    EXPECT_EQ(t.Suggest("hz")[0], &r);   // code prefix, any case
    EXPECT_EQ(t.Suggest("hang")[0], &r); // no code begins so: English containment
    // The slots after the last match are null, so a caller can stop at the first empty one.
    EXPECT_EQ(t.Suggest("hang")[1], nullptr);
    EXPECT_EQ(t.FindByEnglishName("HANGZHOU"), &r);
    EXPECT_EQ(t.FindByCode("hz"), nullptr); // exact lookups by code keep the case
    // "gzho" lies in the middle of Hangzhou and begins no field, so the loose lookup has to find
    // it by containment.
    EXPECT_EQ(t.ResolveLoose("gzho"), &r);
}

TEST(BaseDataTest, ResolveAndSuggestByChineseName) {
    std::string places;
    int n = 0;
    // A Chinese character takes two bytes in GBK, so 杭州 starts at offset 4 in 浙江杭州 and 广州 at
    // offset 6 in 广东省广州. Names that are the end or the beginning of one another are mixed on
    // purpose, so that the order of the matching rules shows in the results.
    for (const char* name : {"辽宁鞍山", "浙江杭州", "浙江杭州市", "杭州", "上海", "西藏普兰", "广东省广州", "广州"}) {
        ++n;
        places += "0 0\tC" + std::to_string(n) + "\tK\t" + std::to_string(100000 + n) + "\t" + G(name) + "\tPlace " +
                  std::to_string(n) + "\n";
    }
    CBaseData data;
    data.LoadText(BaseText(kKinds, places, ""), {});
    const CDestinationTable& t = data.Destinations();
    auto name = [](const DestinationRecord* r) { return r ? CodePage::GbkToUtf8(r->chineseName) : std::string("-"); };
    EXPECT_EQ(name(t.Resolve(G("鞍山"))), "辽宁鞍山"); // the short-name table
    EXPECT_EQ(name(t.Resolve(G("普兰"))), "西藏普兰");
    // 浙江杭州 comes earlier in the list and ends in 杭州 too, yet the record with exactly this name has
    // to win.
    EXPECT_EQ(name(t.Resolve(G("杭州"))), "杭州");     // exact first
    // 浙江杭州 is 州 from its seventh byte on: taken at once in name order.
    EXPECT_EQ(name(t.Resolve(G("州"))), "浙江杭州");
    // 江杭州 begins at the third byte of 浙江杭州, and 东省广州 at the third byte of 广东省广州, so a match is not
    // limited to the cuts at offsets 4 and 6.
    EXPECT_EQ(name(t.Resolve(G("江杭州"))), "浙江杭州");
    EXPECT_EQ(name(t.Resolve(G("东省广州"))), "广东省广州");
    EXPECT_EQ(t.Resolve(G("北京")), nullptr);
    // Empty text has to be turned away, since a containment search would otherwise find it in the
    // first name it looks at.
    EXPECT_EQ(t.Resolve(""), nullptr);

    // Chinese prefix through the name index.
    auto s = t.Suggest(G("浙江"));
    // Both names begin with 浙江. The shorter one is a prefix of the longer and therefore sorts
    // first in the name index.
    EXPECT_EQ(name(s[0]), "浙江杭州");
    EXPECT_EQ(name(s[1]), "浙江杭州市");
    // No name begins with 广州: the prefix rules (from the fifth and seventh byte) find them.
    s = t.Suggest(G("州"));
    // Several names contain 州, so the check asks just for a filled first slot and not for a
    // certain record.
    EXPECT_NE(s[0], nullptr);
    auto s2 = t.Suggest(G("广州"));
    EXPECT_EQ(name(s2[0]), "广州"); // exact prefix match in the index
    auto s3 = t.Suggest(G("省广州"));
    // No name begins with 省, so the index has nothing to offer; 省广州 is 广东省广州 from the fifth byte
    // on.
    EXPECT_EQ(name(s3[0]), "广东省广州");
}

TEST(BaseDataTest, ServedDestinationsAndTheMarkerCut) {
    // A served list is a line with the kind's code followed by a line of names parted by tabs. E03
    // gets no entry here, which the last check depends on.
    std::string served = "E01\n" + G("杭州") + "\t" + G("宁波") + "\nE02\n" + G("杭州市") + "\n";
    CBaseData data;
    data.LoadText(BaseText(kKinds, "0 0\tHZ\tZJ\t0571\t" + G("杭州") + "\tHangzhou\n", served), {});
    const ExpressKind* e01 = data.FindKindByCode("E01");
    const ExpressKind* e02 = data.FindKindByCode("E02");
    ASSERT_NE(e01, nullptr);
    // Every stored name is followed by a tab, the last one included, although its input line ended
    // with a newline.
    EXPECT_EQ(e01->servedDestinations, G("杭州") + "\t" + G("宁波") + "\t");
    EXPECT_TRUE(CBaseData::KindServesDestination(e01, G("宁波")));
    EXPECT_FALSE(CBaseData::KindServesDestination(e01, G("上海")));
    EXPECT_TRUE(CBaseData::KindServesDestination(e02, G("杭州市西湖区"))); // cut after 市
    // The cut after 市 leaves 杭州市. E02 lists exactly that, while E01 lists 杭州 without 市, so the
    // shorter name must not count as a match.
    EXPECT_FALSE(CBaseData::KindServesDestination(e01, G("杭州市西湖区")));
    EXPECT_FALSE(CBaseData::KindServesDestination(data.FindKindByCode("E03"), G("杭州"))); // no list
}

TEST(BaseDataTest, KindFileChoosesOrderCopiesAndTemplates) {
    test::TempDir dir;
    auto zefkind = dir / "zefkind.txt";
    // The stream is a temporary and is closed at the end of this statement, so the text is on disk
    // before LoadText reads it. A line between the two markers reads name=copies=template, with
    // the last two parts optional. Text before the opening marker, the blank line and a name that
    // no loaded kind has must all be passed over.
    std::ofstream(zefkind, std::ios::binary)
        << G("说明文字\r\n<快递类别顺序定义开始>\r\n国际快递=3=国际面单\r\n\r\n不存在=2\r\n标准快递\r\n<快递类别顺序定义结束>\r\n");
    CBaseData data;
    data.LoadText(BaseText(kKinds, "", ""), zefkind);
    ASSERT_EQ(data.KindCount(), 2u);
    // The order follows the kind file and not the base data, so E05 stands before E01.
    EXPECT_EQ(data.GetKindAt(0)->code, "E05");
    EXPECT_EQ(data.GetKindAt(1)->code, "E01");
    EXPECT_EQ(data.KindNames(), (std::vector<std::u16string>{u"国际快递", u"标准快递"}));
    // A line without a number stores 0 copies, and the two lists run parallel to the kinds.
    EXPECT_EQ(data.Copies(), (std::vector<int>{3, 0}));
    EXPECT_EQ(data.GetKindAt(0)->templateName, G("国际面单"));
    EXPECT_EQ(data.KindCopies(G("国际快递"), 1), 3);
    // The second argument can override the file: with 1 the configured 3 comes back, with 12 the
    // answer is 2.
    EXPECT_EQ(data.KindCopies(G("国际快递"), 12), 2);
    // The stored 0 means that nothing was configured; the answer is then 1 copy and not none.
    EXPECT_EQ(data.KindCopies(G("标准快递"), 1), 1);
    EXPECT_EQ(data.FindKindByName(G("经济快递")), nullptr); // not named: gone from the lists
}

TEST(BaseDataTest, MaskedFileLetterAndMissingSections) {
    test::TempDir dir;
    // XOR with 0x1D is its own inverse, so the loader gets the text back with the same mask. The
    // byte 0x1D after the text unmasks to NUL, and whatever follows that must not be read as data.
    // Binary mode matters because masked bytes can look like control characters: the closing BEL,
    // 0x07, becomes 0x1A.
    auto write = [&](const std::string& text) {
        std::string masked = text;
        for (char& c : masked)
            c = static_cast<char>(c ^ 0x1D);
        std::ofstream(dir / "0.dat", std::ios::binary) << masked << "\x1d" << "garbage after the end";
    };
    // One object is loaded again and again, so the later expectations depend on the state left by
    // the loads before.
    CBaseData data;
    write(BaseText(kKinds, "0 0\tHZ\tZJ\t0571\t" + G("杭州") + "\tHangzhou\n", "", 'T'));
    // No zefkind.txt exists in this directory; a missing kind file leaves all five kinds in the
    // list.
    data.LoadBaseData(dir / "0.dat", 0x1D, dir / "zefkind.txt");
    EXPECT_EQ(data.KindCount(), 5u);
    EXPECT_EQ(data.VolumeLetter(), 'T');
    EXPECT_EQ(data.Destinations().Size(), 1u);

    write(BaseText(kKinds, "", "", 'X')); // an unknown letter keeps the old one
    data.LoadBaseData(dir / "0.dat", 0x1D, {});
    EXPECT_EQ(data.VolumeLetter(), 'T');

    write("CD\nno sections at all\n"); // no kind section: everything stays
    data.LoadBaseData(dir / "0.dat", 0x1D, {});
    EXPECT_EQ(data.KindCount(), 5u);
    // The letter changes from T back to D although no section follows, so it is taken over
    // independently of the kind section.
    EXPECT_EQ(data.VolumeLetter(), 'D');

    data.LoadBaseData(dir / "missing.dat", 0x1D, {});
    EXPECT_EQ(data.KindCount(), 5u);

    // A malformed line ends its section; what came before stays.
    data.LoadText(BaseText("E09\tA\nbroken line\nE10\tB\n", "", ""), {});
    // E09 is kept, the line without a tab ends the section and E10 is not reached. The count of 1
    // also shows that the five kinds loaded before were replaced and not added to.
    EXPECT_EQ(data.KindCount(), 1u);
}

// The indexes are in the order that picking the smallest remaining key each
// time (ASCII letters without case, the earlier record first among equals) gives.
TEST(BaseDataTest, IndexesMatchSelectionOrder) {
    // The fixed seed keeps the records the same from run to run, so a failure can be repeated.
    std::mt19937 random(7);
    // Two picks out of twelve give at most 144 different keys for 300 records, so equal keys are
    // certain and the order among equals is really tested. "ab", "AB" and "Ab" add keys that
    // differ in case alone.
    const char* parts[] = {"a", "B", "c", "ab", "AB", "Ab", "x", "\xd5\xc5", "\xc8\xfd", "1", "10", "2"};
    std::string places;
    for (int i = 0; i < 300; ++i) {
        auto pick = [&] { return std::string(parts[random() % 12]) + parts[random() % 12]; };
        places += "0 0\t" + pick() + "\t" + pick() + "\t" + pick() + "\t" + pick() + "\t" + pick() + "\n";
    }
    CBaseData data;
    data.LoadText(BaseText(kKinds, places, ""), {});
    const CDestinationTable& t = data.Destinations();
    ASSERT_EQ(t.Size(), 300u);
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return s;
    };
    // The pointers in f below must stand in the order of the DestinationKey values, because k is
    // used both as the enum value and as the position in f.
    for (int k = 0; k < 5; ++k) {
        auto key = static_cast<DestinationKey>(k);
        auto keyOf = [&](int i) {
            const DestinationRecord& r = t.At(static_cast<std::size_t>(i));
            const std::string* f[] = {&r.code, &r.secondKey, &r.chineseName, &r.englishName, &r.postcode};
            return fold(*f[k]);
        };
        std::vector<int> remaining(300);
        for (int i = 0; i < 300; ++i)
            remaining[static_cast<std::size_t>(i)] = i;
        std::vector<int> selected;
        while (!remaining.empty()) {
            std::size_t best = 0;
            for (std::size_t j = 1; j < remaining.size(); ++j) {
                std::string a = keyOf(remaining[j]);
                std::string b = keyOf(remaining[best]);
                // char may be signed, and 0xD5 would then sort before 'a'. The comparison as
                // unsigned char puts double-byte names after the ASCII ones. Being strict, it also
                // leaves the earlier record in place when two keys are equal.
                if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                    }))
                    best = j;
            }
            selected.push_back(remaining[best]);
            // Erasing keeps the rest in record order. Filling the gap with the last element would
            // be quicker but would upset the order among equal keys.
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
        }
        EXPECT_EQ(t.Index(key), selected) << "key " << k;
    }
}

} // namespace
} // namespace orvik

#include "server/Http.h"

namespace orvik {
namespace {

// The suggestion scan, written plainly with FindNoCase, against the table's.
CDestinationTable::Suggestions PlainScan(const CDestinationTable& t, std::string_view text) {
    // A tail match needs a name longer than the cut and has to reach to the end of the name: 浙江杭州
    // matches 州 from offset 6, but 浙江杭州市 does not.
    auto tail = [](const std::string& name, std::size_t from, std::string_view x) {
        return name.size() > from && std::string_view(name).substr(from) == x;
    };
    std::vector<const DestinationRecord*> result;
    // The latest match at each cut is held back and put at the end, and a newer one pushes the
    // older into the result. If records A and C match from offset 6 and B between them merely
    // contains the text, the result is B, A, C.
    const DestinationRecord* six = nullptr;
    const DestinationRecord* four = nullptr;
    int matches = 0;
    for (std::size_t i = 0; i < t.Size(); ++i) {
        const DestinationRecord& r = t.At(i);
        if (tail(r.chineseName, 6, text)) {
            if (six)
                result.push_back(six);
            six = &r;
            ++matches;
        } else if (tail(r.chineseName, 4, text)) {
            if (four)
                result.push_back(four);
            four = &r;
            ++matches;
        } else if (FindNoCase(r.chineseName, text) != std::string_view::npos ||
                   FindNoCase(r.englishName, text) != std::string_view::npos) {
            result.push_back(&r);
            // The count includes tail matches, but the scan stops just here, on a containment
            // match that is at least the fifth match overall. Tail matches alone let it run
            // through the whole table.
            if (matches++ >= 4)
                break;
        }
    }
    // The held records go in with the offset 4 match before the offset 6 one. This order decides
    // which of them falls off when the slots run out.
    if (four)
        result.push_back(four);
    if (six)
        result.push_back(six);
    CDestinationTable::Suggestions slots{};
    // The result may hold more than five records; the surplus is dropped, and slots that stay
    // empty keep the null they were initialised with.
    for (std::size_t i = 0; i < 5 && i < result.size(); ++i)
        slots[i] = result[i];
    return slots;
}

// Double-byte characters whose second byte is a letter must not match that
// letter; a word may start only where a character starts.
TEST(BaseDataTest, SuggestionScanAgreesWithThePlainSearch) {
    std::mt19937 random(11);
    // Several second bytes are ASCII letters, such as 0x61 for 'a' after 0xB0. Pieces can also
    // combine into false matches: D5 C5 followed by "b" contains the bytes C5 62, which a plain
    // byte search would take for the piece of that value.
    const char* pieces[] = {"\xb0\x61", "\xb0\x41", "a", "A", "b", "\xd5\xc5", "\xc5\x62", " ", "ab", "\x81\x7a"};
    auto pick = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += pieces[random() % 10];
        return s;
    };
    std::string places;
    for (int i = 0; i < 200; ++i)
        // Names begin with a character no typed word begins with, so every word reaches the scan.
        places += "0 0\tZ" + std::to_string(i) + "\tK\t9\t\xc7\xb0" + pick(1 + static_cast<int>(random() % 4)) +
                  "\tE" + pick(1 + static_cast<int>(random() % 4)) + "\n";
    CBaseData data;
    data.LoadText(BaseText(kKinds, places, ""), {});
    const CDestinationTable& t = data.Destinations();
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        std::string word = pick(1 + static_cast<int>(random() % 2));
        // The codes run from Z0 to Z199, so a word that begins with Z could be answered by the
        // code index and say nothing about the scan.
        if (word[0] == 'Z' || word[0] == 'z')
            continue;
        // Only texts that no code begins with reach the scan.
        if (!(static_cast<unsigned char>(word[0]) & 0x80) && word.find(' ') == std::string::npos)
            continue;
        auto expected = PlainScan(t, word);
        auto prefix = t.Suggest(word);
        bool viaIndex = false;
        // The first byte of the word decides which index could answer it: the Chinese names when
        // its high bit is set, otherwise the English names.
        for (int k : t.Index(static_cast<unsigned char>(word[0]) & 0x80 ? DestinationKey::ChineseName
                                                                         : DestinationKey::EnglishName)) {
            const DestinationRecord& r = t.At(static_cast<std::size_t>(k));
            const std::string& key = (static_cast<unsigned char>(word[0]) & 0x80) ? r.chineseName : r.englishName;
            // The index is searched byte by byte with ASCII letters folded.
            auto upper = [](std::string x) {
                // Second bytes are folded here as well, so B0 61 equals B0 41, whereas FindNoCase
                // compares whole characters.
                for (char& c : x)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 32);
                return x;
            };
            if (key.size() >= word.size() && upper(key.substr(0, word.size())) == upper(word))
                viaIndex = true;
        }
        if (viaIndex)
            continue;
        ++compared;
        EXPECT_EQ(prefix, expected) << "word of " << word.size() << " bytes";
    }
    // Words are skipped in several places above; without a lower bound the test could pass after
    // comparing next to nothing.
    EXPECT_GT(compared, 50);
}

} // namespace
} // namespace orvik
