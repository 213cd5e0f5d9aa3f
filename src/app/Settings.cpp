/*
 * Loads and saves the program and scale settings as raw images of their structs, and turns the
 * saved sender into defaults for the entry form. Because the bytes are the struct itself, a change
 * to a struct's layout changes its file format. The two loaders treat a file of another size
 * differently.
 */
#include "app/Settings.h"

#include <cstring>
#include <fstream>

#include "platform/Prompt.h"
#include "shipment/EntryForm.h"

namespace orvik {

namespace {

bool WriteBlock(const std::filesystem::path& file, const void* block, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
    // Flushing first lets a write error that surfaces only here show in the returned state.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

ProgramSettings LoadProgramSettings(const std::filesystem::path& folder) {
    ProgramSettings settings{};
    std::ifstream in(folder / kProgramSettingsFile, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so tellg gives its size. A missing file or one of another
    // size leaves all settings zero.
    if (in && in.tellg() == static_cast<std::streamoff>(sizeof settings)) {
        in.seekg(0);
        // Read into a second struct so that a failed read cannot leave settings half filled.
        ProgramSettings read{};
        if (in.read(reinterpret_cast<char*>(&read), sizeof read))
            settings = read;
    }
    // A damaged file may hold any number; waybill numbers have room for one digit.
    const std::int32_t number = settings.programNumber;
    settings.programNumber = NormalizeProgramNumber(number);
    return settings;
}

bool SaveProgramSettings(const std::filesystem::path& folder, const ProgramSettings& settings, Prompt& prompt) {
    if (!WriteBlock(folder / kProgramSettingsFile, &settings, sizeof settings)) {
        prompt.Message(u"Open file error !");
        return false;
    }
    return true;
}

ScaleSettings DefaultScaleSettings() {
    ScaleSettings s{};
    s.dataBits = 8;
    s.dataLength = 18;
    s.startChar = '=';
    s.baudRate = 1200;
    return s;
}

ScaleSettings LoadScaleSettings(const std::filesystem::path& folder) {
    ScaleSettings settings = DefaultScaleSettings();
    std::ifstream in(folder / kScaleSettingsFile, std::ios::binary);
    if (in) {
        char bytes[sizeof settings];
        in.read(bytes, sizeof bytes);
        // Copies just the bytes that were read: a short file replaces the front of the struct and
        // the rest keeps its defaults, and an empty one changes nothing.
        std::memcpy(&settings, bytes, static_cast<std::size_t>(in.gcount()));
    }
    return settings;
}

bool SaveScaleSettings(const std::filesystem::path& folder, const ScaleSettings& settings) {
    return WriteBlock(folder / kScaleSettingsFile, &settings, sizeof settings);
}

// The wide parameter lets the range be checked before narrowing: 4294967297 gives 0, where
// narrowing first would make it 1. Likewise 7 stays 7, and 12 or -1 gives 0.
std::int32_t NormalizeProgramNumber(long long entered) {
    return (entered >= 0 && entered <= 9) ? static_cast<std::int32_t>(entered) : 0;
}

EntryDefaults SenderDefaults(const ProgramSettings& s) {
    // Copies each field into a string of its own, so the defaults do not depend on the settings
    // afterwards.
    auto text = [](const auto& field) { return std::u16string(WideFieldText(field)); };
    EntryDefaults d;
    d.origin = text(s.origin);
    d.department = text(s.senderDepartment);
    d.senderName = text(s.senderName);
    d.senderPhone = text(s.senderPhone);
    d.senderPostcode = text(s.senderPostcode);
    d.senderCompany = text(s.senderCompany);
    d.senderAddress = text(s.senderAddress);
    d.senderCountry = text(s.senderCountry);
    d.senderProvince = text(s.senderProvince);
    d.senderCity = text(s.senderCity);
    d.senderEmail = text(s.senderEmail);
    d.senderSms = text(s.senderSms);
    return d;
}

} // namespace orvik
