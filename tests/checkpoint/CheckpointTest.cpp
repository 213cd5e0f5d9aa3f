// Checkpoint scans without windows: the record built from the form, the
// business date rule, the store's duplicate check, replace and delete under
// the store lock, the upload envelope byte for byte, the result texts, and
// the file read back by the independent reader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "checkpoint/CheckpointScan.h"
#include "checkpoint/CheckpointStore.h"
#include "checkpoint/CheckpointUpload.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/RecordText.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/ThreadState.h"

namespace orvik {
namespace {

// Record fields hold GBK while this source is UTF-8, so expected texts are converted before they
// are compared.
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }
// Turns UTF-16 texts into UTF-8 so that a failed comparison prints readable text.
std::string U8(std::u16string_view text) { return CodePage::Utf16ToUtf8(text); }

// A valid form for arrival and departure; a signing still needs its signer. The number is lower
// case, the date has no leading zeros and a next station is set for each kind, so the cases can
// show what the builder folds, pads and drops.
CheckpointForm Form(int kind, std::u16string waybill = u"ab1234567") {
    CheckpointForm form;
    form.kind = kind;
    form.waybill = std::move(waybill);
    form.time = u"2013-7-5 14:30";
    form.nextStation = u"PEK";
    return form;
}

TEST(CheckpointRecordTest, FormTextsBecomeTheRecordsFields) {
    struct Case {
        const char* name;
        CheckpointForm form;
        const char* waybill;
        const char* business;
        const char* nextStation;
        const char* signer;
        const char* infoCn;
        const char* infoEn;
    };
    // Takes the form by value and returns the changed copy, so a case can be written as a single
    // expression.
    auto with = [](CheckpointForm f, auto change) {
        change(f);
        return f;
    };
    const Case cases[] = {
        {"lower case number stored upper case; arrival keeps no hours and no next station",
         Form(kArrival), "AB1234567", "2013.07.05 00:00:00", "", "", "", ""},
        {"signing keeps the hours", with(Form(kSigning), [](auto& f) { f.signer = u"张三"; }), "AB1234567",
         "2013.07.05 14:30:00", "", "张三", "", ""},
        {"accented letters fold to upper-case ones", Form(kArrival, u"ābé12345"), "ABE12345", "2013.07.05 00:00:00",
         "", "", "", ""},
        {"departure stores the next station", Form(kDeparture), "AB1234567", "2013.07.05 00:00:00", "PEK", "", "",
         ""},
        {"the template's markers are replaced as plain text",
         with(Form(kSigning),
              [](auto& f) {
                  f.signer = u"李四";
                  f.placeCn = u" 北京 ";
                  // Traced: %s becomes the signer 李四, [下一站] becomes PEK and [地点] becomes 北京
                  // without its outer blanks. %d stays as it is, since the text is not used as a
                  // printf format. PEK appears here although a signing stores no next station in
                  // its own field.
                  f.infoCn = u"快件已由%s签收，下一站[下一站]，地点[地点]，%d";
              }),
         "AB1234567", "2013.07.05 14:30:00", "", "李四", "快件已由李四签收，下一站PEK，地点北京，%d", ""},
        {"Chinese scans leave the English pair empty",
         with(Form(kArrival), [](auto& f) { f.infoCn = u"到"; f.infoEn = u"arrived"; }), "AB1234567",
         "2013.07.05 00:00:00", "", "", "到", ""},
        {"bilingual scans keep both", with(Form(kArrival), [](auto& f) {
             f.language = kBilingual;
             f.infoCn = u"到[地点]";
             f.placeEn = u"Beijing";
             // Each text takes the place of its own language. [地点] becomes Beijing here, but
             // vanishes from the Chinese text, whose place was left empty.
             f.infoEn = u"At [地点]";
         }),
         "AB1234567", "2013.07.05 00:00:00", "", "", "到", "At Beijing"},
        {"characters outside GBK are references in the signer and texts",
         with(Form(kSigning), [](auto& f) { f.signer = u"김"; f.infoCn = u"%s签"; }), "AB1234567",
         "2013.07.05 14:30:00", "", "&#44608;", "&#44608;签", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompt prompt;
        // The builder works on a copy because it writes to the form; the case's own form is needed
        // for the last comparison.
        CheckpointForm form = c.form;
        std::optional<CheckpointRecord> r = BuildCheckpointRecord(form, prompt);
        ASSERT_TRUE(r) << U8(prompt.LastText());
        EXPECT_EQ(FieldText(r->waybill), c.waybill);
        EXPECT_EQ(FieldText(r->businessTime), c.business);
        // The time is kept twice: as typed here, and padded to a fixed layout in the business
        // time.
        EXPECT_EQ(FieldText(r->timeText), "2013-7-5 14:30");
        EXPECT_EQ(FieldText(r->nextStation), c.nextStation);
        // A character that GBK lacks is stored as a decimal reference: 김 is U+AE40, which is
        // 44608, hence &#44608;.
        EXPECT_EQ(FieldText(r->signer), G(c.signer));
        EXPECT_EQ(FieldText(r->infoCn), G(c.infoCn));
        EXPECT_EQ(FieldText(r->infoEn), G(c.infoEn));
        // The folded number is written back to the form, so form and record agree after the call.
        EXPECT_EQ(FieldText(r->waybill), U8(form.waybill));
        // The markers stay in the form, so the same template can be filled again for the next scan
        // with another signer.
        EXPECT_EQ(form.infoCn, c.form.infoCn) << "the form keeps its template";
    }
}

TEST(CheckpointRecordTest, RefusalsShowTheirMessageAndGiveNothing) {
    struct Case {
        const char* name;
        CheckpointForm form;
        std::u16string_view message;
    };
    auto with = [](CheckpointForm f, auto change) {
        change(f);
        return f;
    };
    // Several inputs sit just past a limit. 4294967297 is 2^32 + 1 and would pass as month 1 if it
    // were cut to 32 bits. The next station has 16 characters against 15. The last text is short
    // as typed, but 30 characters plus 15 signers of 15 make 255, one over 254, so the length has
    // to be checked after filling.
    const Case cases[] = {
        {"short time", with(Form(kArrival), [](auto& f) { f.time = u"2013-7"; }), u"[业务日期]不得短于 8 字符。"},
        {"no such day", with(Form(kArrival), [](auto& f) { f.time = u"2013-2-29 1"; }), kCheckpointBadDateText},
        {"two-digit year", with(Form(kArrival), [](auto& f) { f.time = u"13-07-05 14"; }), kCheckpointBadDateText},
        {"a digit run far too long", with(Form(kArrival), [](auto& f) { f.time = u"99999999999999999999999-1-1"; }),
         kCheckpointBadDateText},
        {"a long run in the month",
         with(Form(kArrival), [](auto& f) { f.time = u"2013-4294967297-5"; }), kCheckpointBadDateText},
        {"hours beyond the day for a signing",
         with(Form(kSigning), [](auto& f) { f.time = u"2013-7-5 24:00"; f.signer = u"王"; }), kCheckpointBadDateText},
        {"short number", Form(kArrival, u"AB123"), u"[运单号]不得短于 7 字符。"},
        {"signing without a signer", Form(kSigning), u"[签收人]不得短于 1 字符。"},
        {"next station too long", with(Form(kDeparture), [](auto& f) { f.nextStation = u"0123456789ABCDEF"; }),
         u"[下一站]长度不得超过 15 字符。"},
        {"information too long once filled",
         with(Form(kSigning), [](auto& f) { f.signer = u"123456789012345"; f.infoCn = std::u16string(30, u'@') +
                                                                                       u"%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s"; }),
         u"[中文_信息]长度不得超过 254 字符。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompt prompt;
        CheckpointForm form = c.form;
        EXPECT_FALSE(BuildCheckpointRecord(form, prompt));
        // One message per refusal: the builder stops at the first field it rejects.
        ASSERT_EQ(prompt.Entries().size(), 1u);
        EXPECT_EQ(U8(prompt.LastText()), U8(c.message));
    }
    // The run that stands in a day is a time for signing scans only.
    EXPECT_EQ(NormalizeBusinessTime(u"2013-7-5 24:00", false), "2013.07.05 00:00:00");
    // 2024 is a leap year, so 29 February passes; slashes are accepted as separators and single
    // digits are padded.
    EXPECT_EQ(NormalizeBusinessTime(u"2024/2/29 9:5:7", true), "2024.02.29 09:05:07");
}

TEST(CheckpointRecordTest, RowTextsAndResultTexts) {
    RecordingPrompt prompt;
    CheckpointForm form = Form(kSigning);
    form.signer = u"김";
    // A bare ampersand begins no reference and has to come through unchanged when references are
    // turned back into characters.
    form.placeCn = u"北京&";
    form.time = u"2013-07-05 14:30";
    std::optional<CheckpointRecord> r = BuildCheckpointRecord(form, prompt);
    ASSERT_TRUE(r);
    auto row = CheckpointRowTexts(*r);
    EXPECT_EQ(row[0], u"AB1234567");
    EXPECT_EQ(row[3], u"北京&");
    EXPECT_EQ(row[7], u"签收");
    EXPECT_EQ(row[8], u"김");
    EXPECT_EQ(row[9], u"2013.07.05 14:30");
    // The row shows the business time, with dots, cut after the minutes; the typed text had
    // dashes.
    CheckpointForm loaded = LoadCheckpointForm(*r);
    // Loading a record into a form turns the stored reference back into the character, so an edit
    // starts from what the user entered.
    EXPECT_EQ(loaded.signer, u"김");
    EXPECT_EQ(loaded.kind, kSigning);

    // A positive result has no text, a few codes have their own, and the rest show their number.
    // The first pair spells out its type so that the braces after it can follow.
    for (auto [result, text] : {std::pair{5, u""}, {-2, u"不存在"}, {-3, u"已送达"}, {-1, u"错误[-1]"},
                                {-8, u"错误[-8]"}, {-9, u"通讯错-9"}, {0, u"错误[0]"}})
        EXPECT_EQ(U8(CheckpointResultText(result)), U8(text)) << result;
    // Seconds are dropped, not rounded: 9:04:59 gives 09:04.
    EXPECT_EQ(CheckpointTimeText({2013, 7, 5, 9, 4, 59}), u"2013-07-05 09:04");
}

class CheckpointStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(file.Open(dir / "reccheck.dat"), 0); }

    // Builds a record that is expected to be valid. On a refusal it reports the prompt's text and
    // returns an empty record, so the test goes on without reading an empty optional.
    CheckpointRecord Built(CheckpointForm form) {
        std::optional<CheckpointRecord> r = BuildCheckpointRecord(form, prompt);
        EXPECT_TRUE(r) << U8(prompt.LastText());
        return r.value_or(CheckpointRecord{});
    }

    test::TempDir dir;
    CCheckpointFile file;
    // Lives outside the store so that a test can hold it itself. File and lock are declared before
    // the store, which is built from both.
    std::mutex lock;
    CheckpointStore store{file, lock};
    RecordingPrompt prompt;
};

TEST_F(CheckpointStoreTest, DuplicatesAreRefusedAndAnEditedScanMaySaveAgain) {
    CheckpointRecord a = Built(Form(kArrival, u"ab1234567"));
    EXPECT_EQ(store.Save(a, prompt), CheckpointStore::Outcome::Appended);
    // Save writes the new id back into the record, which is what makes a later save of the same
    // record a replacement.
    EXPECT_EQ(a.id, 1);
    // Differs from the first in letter case alone; both are folded to AB1234567, so they count as
    // the same number.
    CheckpointRecord b = Built(Form(kArrival, u"AB1234567"));
    EXPECT_EQ(store.Save(b, prompt), CheckpointStore::Outcome::Duplicate);
    EXPECT_EQ(prompt.LastText(), kCheckpointDuplicateText);
    EXPECT_EQ(file.GetCount(), 1);

    // The edited scan again, with a new number: its old number is free after it.
    CheckpointForm edit = LoadCheckpointForm(a);
    // A scan does not collide with itself: the record found under this number has the same id.
    EXPECT_EQ(store.Save(a, prompt), CheckpointStore::Outcome::Replaced);
    edit.waybill = u"CD7654321";
    // The id travels from record to form and back, so the changed number replaces the scan and
    // does not add one.
    CheckpointRecord changed = Built(edit);
    EXPECT_EQ(store.Save(changed, prompt), CheckpointStore::Outcome::Replaced);
    // The number of the edited scan was released by the replacement, so the scan refused before
    // now goes in.
    EXPECT_EQ(store.Save(b, prompt), CheckpointStore::Outcome::Appended);
    EXPECT_EQ(file.GetCount(), 2);

    // The upload took the edited scan meanwhile: refused, nothing written.
    prompt.Clear();
    // No journal was opened in this test, so the accepted scan leaves the file at once: the count
    // falls from 2 to 1.
    EXPECT_TRUE(store.RemoveAccepted(changed.id));
    // An id that is no longer there is refused and not appended; otherwise a scan already uploaded
    // would return and be sent a second time.
    EXPECT_EQ(store.Save(changed, prompt), CheckpointStore::Outcome::Gone);
    EXPECT_EQ(prompt.LastText(), kCheckpointGoneText);
    EXPECT_EQ(file.GetCount(), 1);
    EXPECT_EQ(FieldText(file.RecordAt(0)->waybill), "AB1234567");

    // A new scan (id 0) is never removed; a removed number is free again.
    EXPECT_FALSE(store.Remove(0));
    EXPECT_EQ(file.GetCount(), 1);
    CheckpointRecord again = Built(Form(kArrival, u"cd7654321"));
    EXPECT_EQ(store.Save(again, prompt), CheckpointStore::Outcome::Appended);
}

TEST_F(CheckpointStoreTest, AcceptedScansWaitInTheJournalAndLeaveInOnePass) {
    // With the journal open, RemoveAccepted notes the id and leaves the file alone until the batch
    // is compacted.
    ASSERT_TRUE(store.OpenJournal());
    std::vector<int> ids;
    for (const char16_t* number : {u"JR0000001", u"JR0000002", u"JR0000003"}) {
        CheckpointRecord r = Built(Form(kArrival, number));
        ASSERT_EQ(store.Save(r, prompt), CheckpointStore::Outcome::Appended);
        ids.push_back(r.id);
    }
    EXPECT_TRUE(store.RemoveAccepted(ids[0]));
    EXPECT_TRUE(store.RemoveAccepted(ids[2]));
    EXPECT_FALSE(store.RemoveAccepted(ids[2])) << "reported twice";
    // Still in the file, gone for everything else: the builder, the list, an edit, the duplicate check.
    EXPECT_EQ(file.GetCount(), 3);
    EXPECT_EQ(store.Ids(), std::vector<int>{ids[1]});
    std::string envelope;
    EXPECT_FALSE(BuildCheckpointEnvelope(store, LoginState{}, ids[0], envelope));
    EXPECT_TRUE(store.Copy(ids[1]));
    EXPECT_FALSE(store.Copy(ids[0]));
    CheckpointRecord gone = Built(Form(kArrival, u"JR0000001"));
    // With the id set this is an edit of an accepted scan and is refused. The same number without
    // an id, just below, is a new scan and is taken, although the old record still lies in the
    // file.
    gone.id = ids[0];
    EXPECT_EQ(store.Save(gone, prompt), CheckpointStore::Outcome::Gone);
    CheckpointRecord again = Built(Form(kArrival, u"JR0000001"));
    EXPECT_EQ(store.Save(again, prompt), CheckpointStore::Outcome::Appended);

    // A run that dies before the compaction: the next open removes them.
    EXPECT_TRUE(store.RemoveAccepted(again.id));
    {
        std::mutex otherLock;
        // Acts as the next start: a second store over the same file with a lock of its own.
        // Opening its journal finds the noted ids and takes the file from 4 records to 1.
        CheckpointStore next(file, otherLock);
        ASSERT_TRUE(next.OpenJournal());
    }
    ASSERT_EQ(file.GetCount(), 1);
    EXPECT_EQ(file.RecordAt(0)->id, ids[1]);
    // The first store still ends its batch, but those records are already gone; the remaining scan
    // must not be touched.
    store.EndAcceptedBatch();
    EXPECT_EQ(file.GetCount(), 1);
}

TEST_F(CheckpointStoreTest, TheIndexFollowsChangesMadeOutsideTheStore) {
    CheckpointRecord a = Built(Form(kArrival, u"XX0000001"));
    ASSERT_EQ(store.Save(a, prompt), CheckpointStore::Outcome::Appended);
    // Another writer appends and removes behind the store's back.
    CheckpointRecord other = Built(Form(kArrival, u"XX0000002"));
    ASSERT_GT(file.Append(&other), 0);
    // One added and one removed leaves the count at 1, as the store last knew it, so comparing
    // counts would not reveal the change.
    file.RemoveById(a.id);
    CheckpointRecord dup = Built(Form(kArrival, u"XX0000002"));
    // The store did not save this number itself, so the duplicate can be found only if the index
    // is brought up to date from the file.
    EXPECT_EQ(store.Save(dup, prompt), CheckpointStore::Outcome::Duplicate);
    CheckpointRecord free = Built(Form(kArrival, u"XX0000001"));
    EXPECT_EQ(store.Save(free, prompt), CheckpointStore::Outcome::Appended);
}

TEST_F(CheckpointStoreTest, SavesWaitForTheStoreLock) {
    CheckpointRecord a = Built(Form(kArrival));
    // Published by the saver so that this thread knows whom to watch; zero until the saver runs.
    std::atomic<pid_t> saverThread{0};
    std::atomic<bool> saved{false};
    // Taken before the thread starts, so the saver cannot get past the lock first.
    std::unique_lock held(lock);
    std::thread saver([&] {
        saverThread = ::gettid();
        // The saver has its own prompt, so the fixture's is not shared between threads.
        RecordingPrompt own;
        store.Save(a, own);
        saved = true;
    });
    // The holder goes on once the saver waits on the store lock (or has saved past it).
    EXPECT_TRUE(test::SeeThreadWaitOn(saverThread, lock, [&] { return saved.load(); }))
        << "the saver never waited on the store lock";
    // These checks must not be ASSERTs: leaving the test here would destroy a thread that has not
    // been joined and end the program.
    EXPECT_FALSE(saved) << "saved while the store lock was held";
    EXPECT_EQ(file.GetCount(), 0);
    // Released before the join; the other way round, each thread would wait for the other.
    held.unlock();
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(file.GetCount(), 1);
}

TEST_F(CheckpointStoreTest, TheIndependentReaderReadsASavedScan) {
    CheckpointForm form = Form(kSigning, u"zx12345678");
    form.language = kBilingual;
    // The index is set although the kind is a signing; the reader must find exception 0, since the
    // state belongs to exception scans.
    form.exceptionIndex = 3; // not an exception: no state
    form.flightPosition = kAfterFlight;
    form.signer = u"김";
    // The apostrophe is stored as it is; it is doubled when the upload envelope is built.
    form.placeCn = u"上海'浦东";
    form.infoCn = u"由%s签收";
    form.placeEn = u"Pudong";
    form.infoEn = u"Signed by %s";
    CheckpointRecord r = Built(form);
    ASSERT_EQ(store.Save(r, prompt), CheckpointStore::Outcome::Appended);
    // Error output is joined to the normal output. The path is put in single quotes for the shell.
    auto out = test::KeyValueLines(test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS +
                                                    "/read_records.py checkpoint '" +
                                                    (dir / "reccheck.dat").string() + "' 2>&1"));
    // Texts are printed in quotes and numbers without them, so an empty field shows as a pair of
    // quotes. The next station is empty although the form had PEK, because a signing does not
    // store one.
    const std::map<std::string, std::string> expected = {
        {"count", "1"},
        {"0.id", "1"},
        {"0.language", "2"},
        {"0.kind", "3"},
        {"0.flight", "51"},
        {"0.exception", "0"},
        {"0.waybill", "\"ZX12345678\""},
        {"0.next_station", "\"\""},
        {"0.time_text", "\"2013-7-5 14:30\""},
        {"0.place_cn", "\"上海'浦东\""},
        {"0.info_cn", "\"由&#44608;签收\""},
        {"0.place_en", "\"Pudong\""},
        {"0.info_en", "\"Signed by &#44608;\""},
        {"0.signer", "\"&#44608;\""},
        {"0.business_time", "\"2013.07.05 14:30:00\""},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(out[key], value) << key;
}

TEST(CheckpointUploadTest, EnvelopesByteForByte) {
    LoginState login;
    login.siteId = "halbo";
    login.account = "demo";
    login.workPeriod = 77;
    login.localeId = 2052;
    login.checkpointStation = G("杭州'站");
    // Filled by hand rather than from a form: both language pairs are present at once, so
    // switching the language alone shows which pair the envelope uses.
    CheckpointRecord r{};
    r.id = 12;
    r.kind = kException;
    r.flightPosition = kAfterFlight;
    r.exceptionState = 5;
    SetFieldText(r.waybill, "AB1234567");
    SetFieldText(r.nextStation, "PEK");
    SetFieldText(r.timeText, "2013-7-5 14:30");
    SetFieldText(r.businessTime, "2013.07.05 00:00:00");
    SetFieldText(r.placeCn, G("O'Hare 机场"));
    // The bell at the start arrives in the envelope as \x06, because the envelope's tail uses the
    // bell character itself.
    SetFieldText(r.infoCn, G("\a扣关"));
    SetFieldText(r.placeEn, "O'Hare");
    SetFieldText(r.infoEn, "\aHeld");
    SetFieldText(r.signer, "");
    // Stops in the middle of the procedure name. The language supplies the next part, scan_add,
    // en_scan_add or scan_all, and the common part continues with _ec.
    const std::string head =
        "<WER>1</WER><WCID>halbo</WCID><AC>demo</AC><OP>4</OP><ID>12</ID><NUMBER>1</NUMBER><LCID>2052</LCID>"
        "<RAND>77</RAND><DATA>{?=CALL orvik.dbo.cp_check_detail_";
    // The station is converted to GBK like the other texts, and its apostrophe is doubled so that
    // it does not end the quoted value.
    const std::string common = "_ec(?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,'AB1234567','" + G("杭州''站") +
                               "','PEK',4,'2013.07.05 00:00:00','2013-7-5 14:30','";
    const std::string cn = G("O''Hare 机场") + "','\x06" + G("扣关") + "','";
    const std::string en = "O''Hare','\x06Held','";
    // The empty signer still takes its place as a pair of quotes, followed by the flight position
    // 51 and the exception state 5.
    const std::string tail = "*A\aB\aC\aD\a','',51,5)}\a</DATA>\n";
    struct Case {
        int language;
        std::string expected;
    };
    // Chinese sends the Chinese pair, English the English pair, and bilingual both, Chinese first.
    for (const Case& c : {Case{kChinese, head + "scan_add" + common + cn + tail},
                          Case{kEnglish, head + "en_scan_add" + common + en + tail},
                          Case{kBilingual, head + "scan_all" + common + cn + en + tail}}) {
        r.language = static_cast<std::uint8_t>(c.language);
        EXPECT_EQ(CheckpointEnvelope(login, r), c.expected) << c.language;
    }

    // The job's builder finds the scan by id; a gone one gives nothing.
    test::TempDir dir;
    CCheckpointFile file;
    ASSERT_GE(file.Open(dir / "reccheck.dat"), 0);
    std::mutex lock;
    CheckpointStore store(file, lock);
    // Cleared so that the file gives the record a new id, which is written back and used for the
    // lookups below.
    r.id = 0;
    ASSERT_GT(file.Append(&r), 0);
    std::string envelope;
    // Handed to the builder as an argument; no transfer is started on it.
    CTransferJob job;
    auto builder = MakeCheckpointBuilder(store, login);
    EXPECT_TRUE(builder(job, r.id, envelope));
    EXPECT_EQ(envelope, CheckpointEnvelope(login, r));
    // The file holds a single scan, so the next id is unknown. The envelope still holds the text
    // of the call before and has to come back empty, so that a stale scan cannot be sent under
    // another id.
    EXPECT_FALSE(builder(job, r.id + 1, envelope));
    EXPECT_TRUE(envelope.empty());
}

} // namespace
} // namespace orvik
