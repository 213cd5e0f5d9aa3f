/*
 * Reads orvik.ini into a LinkSettings and writes the operator's printer choices back into the same
 * file. Loading starts from the struct's defaults and overwrites a field when a line passes that
 * field's check, so a bad value acts like a missing one. Saving doesn't go through LinkSettings:
 * it copies the file line by line and swaps just the printer lines, which keeps comments, order
 * and unknown keys. Both directions cut lines with Trim, so they agree on what a key is.
 */
#include "server/LinkSettings.h"

#include <charconv>
#include <fstream>
#include <system_error>

namespace orvik {

namespace {

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The whole text must be a number: "80" gives 80 and "0x1D" gives 29, while "80a", "0x" and an
// empty text fail. `out` is written on success only.
bool ToInt(const std::string& text, int& out) {
    int base = 10;
    const char* begin = text.data();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    int value = 0;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

} // namespace

LinkSettings LoadLinkSettings(const std::filesystem::path& programFolder) {
    LinkSettings s;
    std::ifstream in(programFolder / kLinkSettingsFile);
    std::string line;
    // When a key is repeated, the last acceptable line wins, because each one overwrites the
    // field. A value that fails its check falls through the remaining branches, which test other
    // keys, and so changes nothing.
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
            continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        int number = 0;
        if (key == "server_host" && !value.empty())
            s.serverHost = value;
        else if (key == "server_port" && ToInt(value, number) && number > 0 && number <= 65535)
            s.serverPort = number;
        else if (key == "site_id" && !value.empty())
            s.siteId = value;
        else if (key == "login_word" && !value.empty())
            s.loginWord = value;
        else if (key == "base_data_mask" && ToInt(value, number) && number > 0 && number < 0x20)
            s.baseDataMask = static_cast<std::uint8_t>(number); // a control byte, never zero
        else if (key == "remote_area_host" && !value.empty())
            s.remoteAreaHost = value;
        else if (key == "remote_area_port" && ToInt(value, number) && number > 0 && number <= 65535)
            s.remoteAreaPort = number;
        else if (key == "printer")
            s.printer = value;  // empty: back to the default printer
        else if (key == "printer_label")
            s.printerLabel = value;
        else if (key == "printer_waybill")
            s.printerWaybill = value;
        else if (key == "printer_invoice")
            s.printerInvoice = value;
        else if (key == "print_preview" && ToInt(value, number) && (number == 0 || number == 1))
            s.printPreview = number == 1;
    }
    return s;
}

std::string PrinterFor(const LinkSettings& settings, PrinterUse use) {
    const std::string& own = use == PrinterUse::Label     ? settings.printerLabel
                             : use == PrinterUse::Waybill ? settings.printerWaybill
                                                          : settings.printerInvoice;
    return own.empty() ? settings.printer : own;
}

bool UsablePrinterName(std::string_view name) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative, count
    // as control characters and rule out names that are not plain ASCII.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return name.empty() || (name.front() != ' ' && name.back() != ' ');
}

bool SaveKindPrinters(const std::filesystem::path& programFolder, const std::string& label, const std::string& waybill,
                      const std::string& invoice) {
    if (!UsablePrinterName(label) || !UsablePrinterName(waybill) || !UsablePrinterName(invoice))
        return false;
    struct Key {
        const char* name;
        // A reference to the caller's string, good for the length of this call.
        const std::string& value;
        bool written = false;
    };
    Key keys[] = {{"printer_label", label}, {"printer_waybill", waybill}, {"printer_invoice", invoice}};
    const std::filesystem::path file = programFolder / kLinkSettingsFile;
    std::string out;
    {
        // Binary mode keeps a '\r' at the end of the line, so lines that are copied keep their own
        // line ending. The inner block closes the file before the rename below replaces it.
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const std::string trimmed = Trim(line);
            Key* key = nullptr;
            if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != ';') {
                const std::size_t eq = trimmed.find('=');
                if (eq != std::string::npos)
                    for (Key& k : keys)
                        if (Trim(trimmed.substr(0, eq)) == k.name)
                            key = &k;
            }
            // With "printer_label = A" on one line and "printer_label = B" further down, the first
            // becomes the new value and the second matches a key already written, so it is
            // dropped. Were it kept, loading would take B, the later line.
            if (key == nullptr) {
                out += line + "\n";
            } else if (!key->written) {
                out += std::string(key->name) + " = " + key->value + (line.ends_with('\r') ? "\r\n" : "\n");
                key->written = true;
            }
        }
    }
    // Keys without a line go to the end; if there was no file, these three lines are all of it.
    for (const Key& k : keys)
        if (!k.written)
            out += std::string(k.name) + " = " + k.value + "\n";
    // Beside the file and renamed over it: the settings are either the old or the new ones.
    std::filesystem::path temp = file;
    temp += ".saving";
    {
        std::ofstream write(temp, std::ios::binary | std::ios::trunc);
        write << out;
        write.flush();
        // Checked after the flush, so that a full disk shows up here while the old settings file
        // is still untouched.
        if (!write) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // The temporary file lies in the same folder, so the rename stays within one volume. The
    // stream was closed by the end of its block; Windows would refuse to rename a file that is
    // still open for writing.
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace orvik
