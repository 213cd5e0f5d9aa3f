// Checkpoint scans from damaged records and from any time text: the list row
// texts, the form loaded from a record and built again, the upload envelope,
// and the business date rule.
//
// Input: byte 0 picks the reader (even: a record, zero-filled when short;
// odd: the rest as UTF-16 little-endian time text, byte 1 asks for the time
// of day).

#include <cstring>

#include "checkpoint/CheckpointScan.h"
#include "checkpoint/CheckpointUpload.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/RecordText.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

void FuzzRecord(const std::uint8_t* data, std::size_t size) {
    CheckpointRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    auto row = CheckpointRowTexts(record);
    FUZZ_CHECK(row[9].size() <= 16);

    LoginState login;
    login.account = "demo";
    login.checkpointStation = std::string(reinterpret_cast<const char*>(data), size < 15 ? size : 15);
    const std::string envelope = CheckpointEnvelope(login, record);
    // The texts can never frame the envelope: its only BELs are the fixed
    // parameter's four and the one before the closing tag.
    std::size_t bels = 0;
    for (char c : envelope)
        bels += c == '\a';
    FUZZ_CHECK(bels == 5);
    FUZZ_CHECK(envelope.ends_with(")}\a</DATA>\n"));

    CheckpointForm form = LoadCheckpointForm(record);
    RecordingPrompt prompt;
    std::optional<CheckpointRecord> built = BuildCheckpointRecord(form, prompt);
    FUZZ_CHECK(built.has_value() == prompt.Entries().empty());
    if (built) {
        std::string_view waybill = FieldText(built->waybill);
        FUZZ_CHECK(waybill.size() >= 7 && waybill.size() <= 30);
        // Upper case as characters (a GBK trail byte may well be a lower-case letter's byte).
        for (char16_t c : CodePage::GbkToUtf16(waybill))
            FUZZ_CHECK(!(c >= u'a' && c <= u'z'));
        FUZZ_CHECK(FieldText(built->businessTime).size() == 19);
        FUZZ_CHECK(built->kind <= kException && built->language <= kBilingual);
        FUZZ_CHECK(built->exceptionState == 0 || (built->kind == kException && built->exceptionState >= 4 &&
                                                  built->exceptionState <= 10));
    }
}

void FuzzTime(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return;
    const bool withTime = data[0] & 1;
    std::u16string text;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::optional<std::string> normal = NormalizeBusinessTime(text, withTime);
    if (!normal)
        return;
    const std::string& t = *normal;
    FUZZ_CHECK(t.size() == 19 && t[4] == '.' && t[7] == '.' && t[10] == ' ' && t[13] == ':' && t[16] == ':');
    if (!withTime)
        FUZZ_CHECK(t.ends_with("00:00:00"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        FuzzRecord(data + 1, size - 1);
    else
        FuzzTime(data + 1, size - 1);
    return 0;
}
