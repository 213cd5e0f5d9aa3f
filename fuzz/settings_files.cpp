// The settings files of the program folder, written from the input after its
// first byte, which picks the file:
//   0  prgset.dat (program number and default sender)
//   1  balanceset.ini (the serial scale, a byte image)
//   2  orvik.ini (the link to the server, "key = value" lines; the printers written back into it)
//   3  DATA_SYS/last.dat (the account of the last login)
// Each is read by its loader and used the way the program goes on to use it.

#include <cstring>
#include <filesystem>

#include "app/Settings.h"
#include "platform/CodePage.h"
#include "server/LinkSettings.h"
#include "server/Login.h"
#include "shipment/EntryForm.h"
#include "shipment/WaybillNumbers.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

template <std::size_t N>
void UseText(const char16_t (&field)[N]) {
    std::u16string_view text = WideFieldText(field);
    FUZZ_CHECK(text.size() <= N);
    std::string gbk = CodePage::Utf16ToGbk(text);
    (void)CodePage::Utf16ToUtf8(text);
    FUZZ_CHECK(CodePage::GbkLength(text) == gbk.size());
}

void ProgramFile(const std::filesystem::path& folder, std::string_view bytes) {
    fuzz::WriteFile(folder / kProgramSettingsFile, bytes);
    ProgramSettings s = LoadProgramSettings(folder);
    ProgramSettings zero{};
    // The whole block or nothing; the program number as the save would write it.
    if (bytes.size() == sizeof s) {
        std::int32_t stored = 0;
        std::memcpy(&stored, bytes.data(), sizeof stored);
        const std::int32_t number = s.programNumber;
        FUZZ_CHECK(number == NormalizeProgramNumber(stored) && number >= 0 && number <= 9);
        FUZZ_CHECK(std::memcmp(reinterpret_cast<const char*>(&s) + sizeof stored, bytes.data() + sizeof stored,
                               sizeof s - sizeof stored) == 0);
    } else {
        FUZZ_CHECK(std::memcmp(&s, &zero, sizeof s) == 0);
    }
    UseText(s.origin);
    UseText(s.senderName);
    UseText(s.senderDepartment);
    UseText(s.senderPhone);
    UseText(s.senderPostcode);
    UseText(s.senderCompany);
    UseText(s.senderAddress);
    UseText(s.senderCountry);
    UseText(s.senderProvince);
    UseText(s.senderCity);
    UseText(s.senderEmail);
    UseText(s.senderSms);
    // The sender defaults of new shipments: each field within its own bounds.
    EntryDefaults defaults = SenderDefaults(s);
    auto units = [](std::size_t bytes) { return bytes / sizeof(char16_t); };
    FUZZ_CHECK(defaults.origin.size() <= units(sizeof s.origin) &&
               defaults.senderName.size() <= units(sizeof s.senderName) &&
               defaults.senderCompany.size() <= units(sizeof s.senderCompany) &&
               defaults.senderAddress.size() <= units(sizeof s.senderAddress) &&
               defaults.senderSms.size() <= units(sizeof s.senderSms));
    // The program number goes into every local waybill number.
    std::int32_t number = s.programNumber;
    std::string waybill = LocalWaybillNumber(2024, 100, 7, static_cast<unsigned>(number), false, "");
    FUZZ_CHECK(waybill.size() < 32); // the number field with its terminator
}

void ScaleFile(const std::filesystem::path& folder, std::string_view bytes) {
    fuzz::WriteFile(folder / kScaleSettingsFile, bytes);
    ScaleSettings s = LoadScaleSettings(folder);
    ScaleSettings defaults = DefaultScaleSettings();
    // The defaults, overlaid by as many bytes as the file holds.
    std::size_t n = std::min(bytes.size(), sizeof s);
    FUZZ_CHECK(std::memcmp(&s, bytes.data(), n) == 0);
    FUZZ_CHECK(std::memcmp(reinterpret_cast<const char*>(&s) + n, reinterpret_cast<const char*>(&defaults) + n,
                           sizeof s - n) == 0);
}

void LinkFile(const std::filesystem::path& folder, std::string_view bytes) {
    fuzz::WriteFile(folder / kLinkSettingsFile, bytes);
    LinkSettings s = LoadLinkSettings(folder);
    FUZZ_CHECK(!s.serverHost.empty() && !s.siteId.empty() && !s.loginWord.empty() && !s.remoteAreaHost.empty());
    FUZZ_CHECK(s.serverPort > 0 && s.serverPort <= 65535);
    FUZZ_CHECK(s.remoteAreaPort > 0 && s.remoteAreaPort <= 65535);
    // A control byte, never zero: zero would leave the base data as plain text.
    FUZZ_CHECK(s.baseDataMask > 0 && s.baseDataMask < 0x20);

    // The operator chooses the printers of the three kinds: they read back as chosen, and every other
    // setting of the file stays as it was.
    FUZZ_CHECK(SaveKindPrinters(folder, "Label Queue", "", "Invoice-Queue"));
    LinkSettings after = LoadLinkSettings(folder);
    FUZZ_CHECK(after.printerLabel == "Label Queue" && after.printerWaybill.empty() &&
               after.printerInvoice == "Invoice-Queue");
    FUZZ_CHECK(after.serverHost == s.serverHost && after.serverPort == s.serverPort && after.siteId == s.siteId &&
               after.loginWord == s.loginWord && after.baseDataMask == s.baseDataMask &&
               after.remoteAreaHost == s.remoteAreaHost && after.remoteAreaPort == s.remoteAreaPort &&
               after.printer == s.printer && after.printPreview == s.printPreview);
    FUZZ_CHECK(PrinterFor(after, PrinterUse::Waybill) == s.printer);
    // A name that would break the file is refused and changes nothing.
    FUZZ_CHECK(!SaveKindPrinters(folder, "A\nserver_host = elsewhere", "", ""));
    FUZZ_CHECK(LoadLinkSettings(folder).serverHost == s.serverHost);
}

void AccountFile(const std::filesystem::path& folder, std::string_view bytes) {
    std::filesystem::create_directories(folder / "DATA_SYS");
    fuzz::WriteFile(folder / "DATA_SYS" / "last.dat", bytes);
    std::string account = LoadRememberedAccount(folder);
    FUZZ_CHECK(account.size() <= 31 && account.find('\0') == std::string::npos);
    FUZZ_CHECK(bytes.substr(0, account.size()) == account);
    if (bytes.size() >= 31) {
        // A 31st byte that is the first half of a character is left out.
        std::size_t i = 0;
        while (i < account.size()) {
            std::size_t next = CodePage::NextCharEnd(account, i);
            FUZZ_CHECK(!(next == account.size() && next == i + 1 &&
                         CodePage::IsLeadByte(static_cast<unsigned char>(account[i]))));
            i = next;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::filesystem::path folder = fuzz::ScratchDir::Path() / "home";
    static const bool made = std::filesystem::create_directories(folder);
    (void)made;
    std::string_view bytes = fuzz::AsText(data + 1, size - 1);
    switch (data[0] & 3) {
    case 0: ProgramFile(folder, bytes); break;
    case 1: ScaleFile(folder, bytes); break;
    case 2: LinkFile(folder, bytes); break;
    case 3: AccountFile(folder, bytes); break;
    }
    return 0;
}
