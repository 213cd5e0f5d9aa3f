// orvik-barcode as an operator runs it: UTF-8 text in, a picture out (or a refusal with a message and a
// non-zero status).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "printing/BmpPicture.h"
#include "printing/barcode/Code128Picture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

struct ToolRun {
    int status;
    std::string output;  // stdout and stderr
};

// args goes into a shell command as it stands, so texts with blanks or shell characters bring
// their own quotes. 2>&1 puts a refusal message into the same string as normal output.
ToolRun Tool(const std::string& args) {
    int status = 0;
    std::string out = test::RunCommand(std::string(ORVIK_BARCODE_TOOL) + " " + args + " 2>&1", &status);
    // WEXITSTATUS has a meaning only after a normal exit. A run ended by a signal gives -1, which
    // no exit status (0-255) equals, so a crash fails the refusal cases too.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(BarcodeToolTest, Code128PictureMatchesTheLibrarys) {
    test::TempDir dir;
    std::string file = (dir / "c.bmp").string();
    // B2C6 puts "ab" in set B and "123456" as three pairs in set C. The options must mirror the
    // arguments of Encode below, or the byte comparison fails.
    ToolRun run = Tool("code128 'ab123456' '" + file + "' --height 30 --plan B2C6 --turn 1 --no-text");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, file + "\n");
    CCode128Picture picture;
    ASSERT_TRUE(picture.Encode("ab123456", 30, 0, true, 0, "B2C6", 1));
    EXPECT_EQ(test::BmpPicture::FromFile(file).bytes,
              std::vector<std::uint8_t>(picture.Image(), picture.Image() + picture.FileSize()));
}

TEST(BarcodeToolTest, QrTextIsEncodedAsGbk) {
    test::TempDir dir;
    std::string file = (dir / "q.bmp").string();
    ToolRun run = Tool("qr '顺丰 EC123' '" + file + "' --level H --module 3");
    ASSERT_EQ(run.status, 0) << run.output;
    // -Sbinary returns the decoded bytes without converting them, so GBK is compared with GBK.
    EXPECT_EQ(test::RunCommand("zbarimg --raw -q -Sbinary '" + file + "' 2>/dev/null"),
              CodePage::Utf8ToGbk("顺丰 EC123"));
}

TEST(BarcodeToolTest, SaysWhereTheFileWent) {
    test::TempDir dir;
    // The '/' of the text becomes 's' in the file name, so no folder A is needed and the printed
    // path differs from the one asked for.
    ToolRun run = Tool("code128 'A/B' '" + (dir / "A/B.bmp").string() + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, (dir / "AsB.bmp").string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "AsB.bmp"));
}

TEST(BarcodeToolTest, RefusalsGiveAMessageAndAStatus) {
    test::TempDir dir;
    std::string file = "'" + (dir / "x.bmp").string() + "'";
    // Status 1 answers a text or value that can't be drawn, such as --module 0; status 2 answers
    // unusable arguments, such as --height without its number.
    struct {
        std::string args;
        int status;
    } cases[] = {
        {"code128 '顺丰' " + file, 1},                      // GBK bytes above 127 have no Code 128 set
        {"code128 '' " + file, 1},
        {"code128 ABC " + file + " --turn 4", 1},
        {"code128 12345 " + file + " --plan C", 1},
        {"qr '" + std::string(3000, 'q') + "' " + file, 1},  // more than version 40 holds
        {"qr ABC " + file + " --module 0", 1},
        {"qr ABC " + file + " --level X", 2},
        {"code128 ABC " + file + " --height", 2},
        {"ean13 ABC " + file, 2},
        {"qr ABC", 2},
    };
    for (const auto& c : cases) {
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.output.find("orvik-barcode: "), std::string::npos) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp")) << c.args;
    }
}

} // namespace
} // namespace orvik
