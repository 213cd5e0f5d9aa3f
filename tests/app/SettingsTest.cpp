/*
 * Tests loading and saving of two settings files with opposite rules about length. The program
 * settings in prgset.dat are read only at their exact size of 1364 bytes, while the scale settings
 * in balanceset.ini accept a short file and overlay it on the defaults. Several tests write raw
 * bytes first and then load them, which pins the on-disk layout as well as the values. Saving is
 * checked by file size, by single bytes and by loading the result again.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "platform/Prompt.h"
#include "shipment/EntryForm.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and a load that
// follows sees all the bytes.
void WriteBytes(const std::filesystem::path& file, const std::vector<char>& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(SettingsTest, ProgramSettingsOfAnyOtherLengthAreIgnored) {
    // One byte short, one byte long and empty: a file of the wrong length is dropped whole, not
    // read in part.
    for (std::size_t size : {1363u, 1365u, 0u}) {
        SCOPED_TRACE(size);
        test::TempDir dir;
        std::vector<char> bytes(size, 0);
        if (size > 0)
            bytes[0] = 5; // program number 5 if it were read
        WriteBytes(dir / "prgset.dat", bytes);
        ProgramSettings s = LoadProgramSettings(dir.path());
        EXPECT_EQ(s.programNumber, 0);
    }
    test::TempDir dir;
    EXPECT_EQ(LoadProgramSettings(dir.path()).programNumber, 0); // missing file
}

// A damaged file's program number reads as the save would write it: 0-9 kept, anything else 0.
TEST(SettingsTest, ProgramNumberOutOfRangeReadsAsTheSaveWritesIt) {
    // Each pair is the stored number and the number expected back. 57 and 10 become 0 rather than
    // being clamped to 9.
    const std::int32_t cases[][2] = {{57, 0}, {-1, 0}, {10, 0}, {9, 9}, {0, 0}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        test::TempDir dir;
        std::vector<char> bytes(sizeof(ProgramSettings), 0);
        // The program number is the first four bytes of the block, copied here in the machine's
        // own byte order.
        std::memcpy(bytes.data(), &c[0], sizeof c[0]);
        WriteBytes(dir / "prgset.dat", bytes);
        const std::int32_t read = LoadProgramSettings(dir.path()).programNumber;
        EXPECT_EQ(read, c[1]);
        EXPECT_EQ(read, NormalizeProgramNumber(c[0]));
    }
}

// Every field filled to its end without a terminator: each default stops at
// its own field, never reading into the next one or past the block.
TEST(SettingsTest, SenderDefaultsStayInsideTheirFields) {
    test::TempDir dir;
    std::vector<char> bytes(sizeof(ProgramSettings), 0);
    // Setting each even byte and leaving the odd one zero makes each little-endian unit 0x0041, so
    // no field contains a terminator to stop at.
    for (std::size_t i = 4; i < bytes.size(); i += 2)
        bytes[i] = 'A'; // UTF-16 "A" everywhere after the program number
    WriteBytes(dir / "prgset.dat", bytes);
    auto settings = std::make_unique<ProgramSettings>(LoadProgramSettings(dir.path()));
    EntryDefaults d = SenderDefaults(*settings);
    // The expected lengths are the full field sizes in UTF-16 units. Origin's 64 units take 128
    // bytes, from offset 4 up to 132, where the sender name begins.
    EXPECT_EQ(d.origin, std::u16string(64, u'A'));
    EXPECT_EQ(d.senderName, std::u16string(32, u'A'));
    EXPECT_EQ(d.senderAddress, std::u16string(128, u'A'));
    EXPECT_EQ(d.senderCity, std::u16string(32, u'A'));
    EXPECT_EQ(d.senderSms, std::u16string(24, u'A'));
}

TEST(SettingsTest, ProgramSettingsRoundTripByteExact) {
    test::TempDir dir;
    RecordingPrompt prompt;
    ProgramSettings s{};
    s.programNumber = 7;
    SetWideFieldText(s.origin, u"上海");
    SetWideFieldText(s.senderName, u"张三");
    SetWideFieldText(s.senderAddress, u"浦东新区\r\n世纪大道100号");
    SetWideFieldText(s.senderSms, u"1380000000000000000000000"); // cut to 23 so the terminator fits
    ASSERT_TRUE(SaveProgramSettings(dir.path(), s, prompt));
    EXPECT_EQ(std::filesystem::file_size(dir / "prgset.dat"), 1364u);

    std::ifstream in(dir / "prgset.dat", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[4], 0x0A); // 上 = U+4E0A, little-endian
    EXPECT_EQ(bytes[5], 0x4E);
    // Offset 132 is the 4-byte number plus 64 two-byte units of origin.
    EXPECT_EQ(bytes[132], 0x20); // 张 = U+5F20
    EXPECT_EQ(bytes[133], 0x5F);

    ProgramSettings read = LoadProgramSettings(dir.path());
    EXPECT_EQ(read.programNumber, 7);
    EXPECT_EQ(WideFieldText(read.senderAddress), u"浦东新区\r\n世纪大道100号");
    EXPECT_EQ(WideFieldText(read.senderSms).size(), 23u);
    // A save that succeeds shows no message.
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST(SettingsTest, FailedSaveSaysSo) {
    test::TempDir dir;
    RecordingPrompt prompt;
    ProgramSettings s{};
    // The save does not create the missing folder, so opening the file fails and the operator is
    // told.
    EXPECT_FALSE(SaveProgramSettings(dir / "missing", s, prompt));
    EXPECT_EQ(prompt.LastText(), u"Open file error !");
}

TEST(SettingsTest, ProgramNumberOutsideZeroToNineIsZero) {
    // Numbers out of range become 0 instead of the nearest limit or the last digit: 12 gives 0,
    // not 9 or 2.
    const std::pair<long long, int> cases[] = {{0, 0}, {9, 9}, {5, 5}, {10, 0}, {12, 0}, {-1, 0}, {1LL << 40, 0}};
    for (auto [entered, stored] : cases)
        EXPECT_EQ(NormalizeProgramNumber(entered), stored) << entered;
}

TEST(SettingsTest, ScaleSettingsDefaultsAndShortFiles) {
    test::TempDir dir;
    // With no file present, the values are the built-in defaults.
    ScaleSettings d = LoadScaleSettings(dir.path());
    EXPECT_EQ(d.inUse, 0);
    EXPECT_EQ(d.dataBits, 8);
    EXPECT_EQ(d.dataLength, 18);
    EXPECT_EQ(d.startChar, '=');
    EXPECT_EQ(d.port, 0);
    EXPECT_EQ(d.baudRate, 1200);

    // 20 bytes replace the first 20 (the baud rate at 16 among them); the rest keeps its defaults.
    std::vector<char> bytes(20, 0);
    // Integers are little-endian, so setting the lowest byte sets the whole value: offset 0 is the
    // in-use flag, 4 the protocol, 12 the port.
    bytes[0] = 1;
    bytes[4] = 6;
    bytes[12] = 2;
    std::int32_t baud = 9600;
    std::memcpy(bytes.data() + 16, &baud, 4);
    WriteBytes(dir / "balanceset.ini", bytes);
    ScaleSettings s = LoadScaleSettings(dir.path());
    EXPECT_EQ(s.inUse, 1);
    EXPECT_EQ(s.protocol, 6);
    // The data bits lie within the 20 bytes, so a zero from the file replaces the default 8.
    EXPECT_EQ(s.dataBits, 0);
    EXPECT_EQ(s.port, 2);
    EXPECT_EQ(s.baudRate, 9600);
    for (std::uint8_t b : s.reserved20)
        ASSERT_EQ(b, 0);

    // A negative port survives the round trip unchanged, and the save writes the full 84 bytes
    // over the earlier 20-byte file.
    s.port = -1;
    ASSERT_TRUE(SaveScaleSettings(dir.path(), s));
    EXPECT_EQ(std::filesystem::file_size(dir / "balanceset.ini"), 84u);
    EXPECT_EQ(LoadScaleSettings(dir.path()).port, -1);
}

} // namespace
} // namespace orvik
