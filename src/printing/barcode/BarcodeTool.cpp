// orvik-barcode: writes one Code 128 or QR code picture, the way the print fill draws them, so an
// operator can try a printer or a scanner. The text is given in UTF-8 and encoded as GBK.
//
//   orvik-barcode code128 TEXT FILE.bmp [--height H] [--plan PLAN] [--turn T] [--no-text]
//   orvik-barcode qr TEXT FILE.bmp [--level L|M|Q|H] [--module N]
//
// Exit status: 0 written (the path written is printed), 1 text refused or file not written, 2 usage.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/QrSymbol.h"

namespace {

using namespace orvik;

constexpr const char* kUsage =
    "usage: orvik-barcode code128 TEXT FILE.bmp [--height H] [--plan PLAN] [--turn T] [--no-text]\n"
    "       orvik-barcode qr TEXT FILE.bmp [--level L|M|Q|H] [--module N]\n";

// Returns the exit status, so a caller can report the problem and leave in one statement.
int Usage(const char* problem) {
    std::fprintf(stderr, "orvik-barcode: %s\n%s", problem, kUsage);
    return 2;
}

// from_chars skips no blanks and takes no plus sign, and the whole argument must be used up: "12"
// and "-1" pass, while "12px", an empty argument and a number beyond int fail.
bool ParseInt(std::string_view s, int& value) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

int Code128(const std::string& text, const std::string& file, int argc, char** argv) {
    int height = 50, turn = 0;
    bool noText = false;
    const char* plan = nullptr;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        // An option that comes last without its value matches none of the branches that need one
        // and falls to the final else, hence "incomplete" in that message.
        bool hasValue = i + 1 < argc;
        if (arg == "--no-text") {
            noText = true;
        } else if (arg == "--height" && hasValue) {
            if (!ParseInt(argv[++i], height))
                return Usage("--height needs a whole number");
        } else if (arg == "--turn" && hasValue) {
            if (!ParseInt(argv[++i], turn))
                return Usage("--turn needs a whole number");
        } else if (arg == "--plan" && hasValue) {
            plan = argv[++i];
        } else {
            return Usage("unknown or incomplete option for code128");
        }
    }
    CCode128Picture picture;
    // A turn such as 7 is a whole number to ParseInt and is refused only here, so it ends with
    // status 1 rather than 2. The two zeros fill parameters that Encode does not use.
    if (!picture.Encode(text, height, 0, noText, 0, plan, turn)) {
        std::fprintf(stderr,
                     "orvik-barcode: Code 128 refused the text (1-60 characters 32-126, each allowed by its code "
                     "set in the plan; turn -1..3)\n");
        return 1;
    }
    std::u16string written;
    // Save may change characters in the file name when the text holds some that a name cannot
    // carry, so the path printed is the one it reports back, not the argument.
    if (!picture.Save(CodePage::Utf8ToUtf16(file), &written)) {
        std::fprintf(stderr, "orvik-barcode: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", CodePage::Utf16ToUtf8(written).c_str());
    return 0;
}

int Qr(const std::string& text, const std::string& file, int argc, char** argv) {
    int level = CQrSymbol::M, module = 4;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--level" && hasValue) {
            std::string_view v = argv[++i];
            const char* levels = "LMQH";
            // The length is tested first, so `v[0]` is read only when there is exactly one
            // character.
            if (v.size() != 1 || std::strchr(levels, v[0]) == nullptr)
                return Usage("--level is one of L, M, Q, H");
            // The position in "LMQH" is the level number handed to Encode: "Q" gives 2. Reordering
            // the letters would change which level is asked for.
            level = static_cast<int>(std::strchr(levels, v[0]) - levels);
        } else if (arg == "--module" && hasValue) {
            if (!ParseInt(argv[++i], module))
                return Usage("--module needs a whole number");
        } else {
            return Usage("unknown or incomplete option for qr");
        }
    }
    CQrSymbol symbol;
    if (!symbol.Encode(level, 0, true, 0, text.data(), static_cast<int>(text.size()))) {
        std::fprintf(stderr, "orvik-barcode: the text does not fit a QR code at this level\n");
        return 1;
    }
    // Zero and negative sizes get through ParseInt and stop here, before a file is written.
    if (module <= 0) {
        std::fprintf(stderr, "orvik-barcode: --module must be 1 or more\n");
        return 1;
    }
    if (!symbol.Save(file, module)) {
        std::fprintf(stderr, "orvik-barcode: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Usage("kind, text and file are needed");
    std::string_view kind = argv[1];
    std::string gbk;
    // Converted before the kind is looked at, since both kinds take GBK bytes. A character without
    // a GBK form therefore ends with status 1 even when the kind is wrong as well.
    if (!CodePage::TryUtf16ToGbk(CodePage::Utf8ToUtf16(argv[2]), gbk)) {
        std::fprintf(stderr, "orvik-barcode: the text has characters that GBK cannot hold\n");
        return 1;
    }
    // Skips program, kind, text and file. The check at the top makes `argc - 4` zero or more, and
    // with zero the option loop does not run and the defaults hold.
    if (kind == "code128")
        return Code128(gbk, argv[3], argc - 4, argv + 4);
    if (kind == "qr")
        return Qr(gbk, argv[3], argc - 4, argv + 4);
    return Usage("the kind is code128 or qr");
}
