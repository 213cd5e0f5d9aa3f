#include "server/LinkSettings.h"

#include <charconv>
#include <fstream>

namespace orvik {

namespace {

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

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
        else if (key == "print_preview" && ToInt(value, number) && (number == 0 || number == 1))
            s.printPreview = number == 1;
    }
    return s;
}

} // namespace orvik
