/*
 * Checks the barcode fonts from both ends: that installing them puts files where fontconfig finds
 * them, and that text drawn with them can be read back as a barcode. The first test works on the
 * user's font folder and asks the installer, the file system and fc-list for the result. The
 * second loads the faces from the program's resources instead, so it does not depend on the first
 * having run.
 */
#include "platform/Fonts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "app/Startup.h"
#include "app/ui/OrvikClientApp.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// The barcode faces go into the user's font folder, fontconfig knows them
// afterwards, and a second start writes nothing.
TEST(FontsTest, BarcodeFontsAreInstalledOnce) {
    FontInstaller installer(UserFontFolder());
    // Must stay ahead of the next line, where building a path from a null pointer would be
    // undefined.
    ASSERT_NE(std::getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(installer.Folder(), std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "fonts");
    // Holds only if the folder starts without these fonts, as does the count of 4 below.
    EXPECT_FALSE(installer.IsFontInstalled("3 of 9 Barcode"));

    EXPECT_EQ(StartupSequence::InstallBarcodeFonts(installer, BarcodeFontBytes), 4);
    std::string families = test::RunCommand("fc-list : family");
    for (const BarcodeFont& font : kBarcodeFonts) {
        EXPECT_TRUE(installer.IsFontInstalled(font.face)) << font.face;
        EXPECT_NE(families.find(std::string(font.face)), std::string::npos) << font.face;
        EXPECT_TRUE(std::filesystem::exists(installer.Folder() / font.file));
    }
    // The unchanged time shows that the second run did not rewrite the file; the returned 0 alone
    // would not prove it.
    auto written = std::filesystem::last_write_time(installer.Folder() / "Code39.ttf");
    EXPECT_EQ(StartupSequence::InstallBarcodeFonts(installer, BarcodeFontBytes), 0);
    EXPECT_EQ(std::filesystem::last_write_time(installer.Folder() / "Code39.ttf"), written);

    // A font the program does not carry is skipped without a word.
    test::TempDir other;
    FontInstaller elsewhere(other.path());
    EXPECT_FALSE(elsewhere.InstallFont("No Such Face", "none.ttf", {}));
}

// Text set in a barcode face is a Code 39 symbol that a scanner reads.
TEST(FontsTest, TextInTheBarcodeFacesScansAsCode39) {
    // The asterisks are Code 39's start and stop characters, which the reader drops: "*A12*" gives
    // "A12". The symbology has no small letters, so "*ec2026*" must come back as "EC2026".
    struct Case {
        const char* file;
        QString text;
        std::string decoded;
    } cases[] = {
        {"Code39.ttf", QStringLiteral("*A12*"), "A12"},
        {"Code39.ttf", QStringLiteral("*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*"),
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
        {"Code39.ttf", QStringLiteral("*ec2026*"), "EC2026"},
        {"C39HrP24DhTt.ttf", QStringLiteral("*A12*"), "A12"},
        {"C39HrP48DhTt.ttf", QStringLiteral("*SF100*"), "SF100"},
        {"C39P24DmTt.ttf", QStringLiteral("*W000123*"), "W000123"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QString::fromUtf8(c.file));
        ASSERT_GE(id, 0);
        QFont font(QFontDatabase::applicationFontFamilies(id).at(0));
        font.setPixelSize(48);
        QFontMetrics metrics(font);
        int width = metrics.horizontalAdvance(c.text);
        // Drawing starts at x = 40, so the extra 80 pixels leave 40 blank on each side, the quiet
        // zone a reader needs to find the symbol.
        QImage image(width + 80, 160, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(40, 110, c.text);
        }
        auto picture = dir / (std::string(c.file) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
        int status = 0;
        // Every symbology is switched off and then Code 39 alone switched on, so a match in
        // another one cannot pass. Raw output is just the text and a newline.
        std::string out = test::RunCommand("zbarimg --quiet --raw -Sdisable -Scode39.enable '" + picture.string() + "'",
                                           &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, c.decoded + "\n");
    }
}

} // namespace
} // namespace orvik
