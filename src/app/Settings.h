#pragma once
// The workstation's own settings, each a byte image of a fixed block beside the
// program: prgset.dat (program number and the default sender of new
// shipments, texts UTF-16LE) and balanceset.ini (the serial scale settings,
// a byte image despite its name).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvik {

struct EntryDefaults;

class Prompt;

#pragma pack(push, 1)
struct ProgramSettings {
    std::int32_t programNumber; // 0-9, tells several clients of one customer apart
    char16_t origin[64];
    char16_t senderName[32];
    char16_t senderDepartment[32];
    char16_t senderPhone[64];
    char16_t senderPostcode[16];
    char16_t senderCompany[128];
    char16_t senderAddress[128];
    char16_t senderCountry[64];
    char16_t senderProvince[32];
    char16_t senderCity[32];
    char16_t senderEmail[64];
    char16_t senderSms[24];
};

struct ScaleSettings {
    std::int32_t inUse;
    std::uint8_t protocol;   // 0-15
    std::uint8_t dataBits;
    std::uint8_t dataLength; // frame length of the text protocols
    std::uint8_t stopBits;   // 0 = 1, 1 = 1.5, 2 = 2
    std::uint8_t startChar;  // or the unit letter of protocol 6
    std::uint8_t reserved9;
    std::uint8_t transmission; // 0 continuous, 1 on stable reading or key press
    std::uint8_t parity;       // 0 N, 1 O, 2 E, 3 M
    std::int32_t port;         // 0 = first serial port ... 31; -1 none
    std::int32_t baudRate;
    std::uint8_t reserved20[64];
};
#pragma pack(pop)

static_assert(sizeof(ProgramSettings) == 1364);
static_assert(offsetof(ProgramSettings, origin) == 4);
static_assert(offsetof(ProgramSettings, senderName) == 132);
static_assert(offsetof(ProgramSettings, senderDepartment) == 196);
static_assert(offsetof(ProgramSettings, senderPhone) == 260);
static_assert(offsetof(ProgramSettings, senderPostcode) == 388);
static_assert(offsetof(ProgramSettings, senderCompany) == 420);
static_assert(offsetof(ProgramSettings, senderAddress) == 676);
static_assert(offsetof(ProgramSettings, senderCountry) == 932);
static_assert(offsetof(ProgramSettings, senderProvince) == 1060);
static_assert(offsetof(ProgramSettings, senderCity) == 1124);
static_assert(offsetof(ProgramSettings, senderEmail) == 1188);
static_assert(offsetof(ProgramSettings, senderSms) == 1316);
static_assert(sizeof(ScaleSettings) == 84);
static_assert(offsetof(ScaleSettings, port) == 12);
static_assert(offsetof(ScaleSettings, baudRate) == 16);

inline constexpr std::string_view kProgramSettingsFile = "prgset.dat";
inline constexpr std::string_view kScaleSettingsFile = "balanceset.ini";

// A file of any other length than the block leaves the settings empty.
ProgramSettings LoadProgramSettings(const std::filesystem::path& folder);
// Writes the block; "Open file error !" through the prompt when the file cannot be written.
bool SaveProgramSettings(const std::filesystem::path& folder, const ProgramSettings& settings, Prompt& prompt);

ScaleSettings DefaultScaleSettings();
// Defaults, overlaid by as many bytes as the file holds (at most the block).
ScaleSettings LoadScaleSettings(const std::filesystem::path& folder);
bool SaveScaleSettings(const std::filesystem::path& folder, const ScaleSettings& settings);

// The sender defaults of new shipments, each field read no further than its
// own bounds (a damaged file may lack the terminators).
EntryDefaults SenderDefaults(const ProgramSettings& settings);

// A program number outside 0-9 is stored as 0.
std::int32_t NormalizeProgramNumber(long long entered);

// Text of a fixed UTF-16 field, up to its terminator.
template <std::size_t N>
std::u16string_view WideFieldText(const char16_t (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != 0)
        ++n;
    return {field, n};
}

// Copies text into the field, zero-padded, cutting it so the terminator fits.
template <std::size_t N>
void SetWideFieldText(char16_t (&field)[N], std::u16string_view text) {
    std::size_t n = text.size() < N ? text.size() : N - 1;
    for (std::size_t i = 0; i < N; ++i)
        field[i] = i < n ? text[i] : 0;
}

} // namespace orvik
