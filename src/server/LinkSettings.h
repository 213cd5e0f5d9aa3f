#pragma once
// orvik.ini in the program folder: the values the link to the server needs
// that are not the operator's to type each time, and where print runs go.
// Lines "key = value"; "#" and ";" start comments. A missing file or key
// keeps the default. The program writes only the printers of the three kinds
// of print (the operator chooses them), and keeps every other line as it is.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvik {

struct LinkSettings {
    std::string serverHost = "127.0.0.1";
    int serverPort = 80;
    std::string siteId = "halbo";
    std::string loginWord = "KrdVob";     // mixed into the login digest
    std::uint8_t baseDataMask = 0x1D;     // combined with every byte of DATA_SYS/0.dat
    std::string remoteAreaHost = "127.0.0.1";
    int remoteAreaPort = 80;              // the carrier's search form
    std::string printer;                  // printer of every kind of print; empty: the default printer
    std::string printerLabel;             // the kind's own printer; empty: `printer`
    std::string printerWaybill;
    std::string printerInvoice;
    bool printPreview = false;            // print runs to one PDF opened in the viewer, no printer
};

inline constexpr const char* kLinkSettingsFile = "orvik.ini";

LinkSettings LoadLinkSettings(const std::filesystem::path& programFolder);

// What is printed: a label printer and an A4 printer side by side is how operators work.
enum class PrinterUse { Label, Waybill, Invoice };

// The queue a kind of print goes to: its own, else `printer`; empty: the system's default printer.
std::string PrinterFor(const LinkSettings& settings, PrinterUse use);

// Whether a name can stand as a value of the file (no line break or other control character; not
// blank at either end, as reading would trim it). Empty is the default printer.
bool UsablePrinterName(std::string_view name);

// Writes the three kinds' printers into orvik.ini: each key's line replaced (the first one; later
// ones of the same key removed), a missing key added at the end, every other line kept. The file is
// replaced whole, never left half written. False when a name is not usable or the file cannot be
// written.
bool SaveKindPrinters(const std::filesystem::path& programFolder, const std::string& label, const std::string& waybill,
                      const std::string& invoice);

} // namespace orvik
