/*
 * Loads a print template and answers questions about it. LoadTemplate reads the definition text
 * and the workbook and passes both to SetContents, which stores them and has ParseDefinitions
 * rebuild the two definition lists. FindField searches the list definitions, while the option,
 * section and flag getters scan the raw definition text again on each call. Searches run on GBK
 * bytes; text options and sections are decoded to UTF-16 on the way out. Nothing is looked up
 * successfully until contents are set, and LoadPrintTemplate returns a filled template or null.
 */
#include "printing/PrintTemplate.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <system_error>

#include "platform/CodePage.h"
#include "printing/TemplateFiles.h"

namespace orvik {

namespace {

// The definition text's own words, in GBK.
struct Words {
    // Source literals are UTF-8 while the definition text is GBK, so the words are converted
    // before any byte comparison with it.
    std::string check = CodePage::Utf8ToGbk("√");
    std::string listStart = CodePage::Utf8ToGbk("<列表定义开始>");
    std::string listEnd = CodePage::Utf8ToGbk("<列表定义结束>");
    std::string headerStart = CodePage::Utf8ToGbk("<头定义开始>");
    std::string headerEnd = CodePage::Utf8ToGbk("<头定义结束>");
    // The tail of a section marker; GetSection puts "<" and the key in front of it.
    std::string sectionStart = CodePage::Utf8ToGbk("开始>");
    std::string sectionEnd = CodePage::Utf8ToGbk("结束>");
};

const Words& W() {
    // Built on the first call and kept, so the conversions run once; later calls get the same
    // object.
    static const Words words;
    return words;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Decimal digits from `at`, saturated at the int's limit; -1 when there are none.
long long ReadDigits(std::string_view text, std::size_t& at) {
    if (at >= text.size() || !IsDigit(text[at]))
        return -1;
    long long value = 0;
    while (at < text.size() && IsDigit(text[at])) {
        // Capping at every digit keeps the product far inside a long long, however long the run of
        // digits is.
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT_MAX);
        ++at;
    }
    return value;
}

// The number as a C library reads one: blanks, a sign, digits (none: 0).
int ReadInteger(std::string_view text, std::size_t at) {
    // Line breaks are not skipped, so a key with nothing after its "=" reads as 0 and does not
    // take a number from the next line.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    while (at < text.size() && IsDigit(text[at])) {
        // The cap is one above INT_MAX so that "-2147483648" comes out exactly; a positive value
        // is brought down to INT_MAX at the return.
        value = std::min<long long>(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
        ++at;
    }
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

std::u16string Trimmed(std::string_view gbk) {
    // Decoding comes first so that the ideographic space, two bytes in GBK, is compared as one
    // character.
    std::u16string text = CodePage::GbkToUtf16(gbk);
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000'; };
    std::size_t begin = 0;
    while (begin < text.size() && blank(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The part of `text` between the first `start` and the first `end`; empty
// when either is missing or the end comes first. `offset` receives where it begins.
std::string_view Between(std::string_view text, std::string_view start, std::string_view end, std::size_t& offset) {
    std::size_t s = text.find(start);
    std::size_t e = text.find(end);
    // The end is searched from the front of the text, not from behind the start, so an end marker
    // before or overlapping the start gives an empty result. `offset` is then left as it was.
    if (s == std::string_view::npos || e == std::string_view::npos || e < s + start.size())
        return {};
    offset = s + start.size();
    return text.substr(offset, e - offset);
}

} // namespace

std::u16string_view TemplateKindName(TemplateKind kind) {
    switch (kind) {
    case TemplateKind::Invoice:
        return u"形式发票";
    case TemplateKind::Waybill:
        return u"快件面单";
    case TemplateKind::Label:
        return u"快件标签";
    }
    return {};
}

std::string_view TemplateKindPrefix(TemplateKind kind) {
    switch (kind) {
    case TemplateKind::Invoice:
        return "IVC_";
    case TemplateKind::Waybill:
        return "TAB_";
    case TemplateKind::Label:
        return "LBL_";
    }
    return {};
}

// Reads letters as base 26, then the row: "AB3" gives 1 * 26 + 2 = column 28, row 3, and "IV"
// gives 256, the last column. A third letter makes ReadDigits return -1, which the range test
// rejects. Text after the digits is accepted, so a caller that needs the whole text to be a cell
// must compare `length`. On false neither `cell` nor `length` is written.
bool ParseCellRef(std::string_view text, CellRef& cell, std::size_t* length) {
    std::size_t at = 0;
    long long column = 0;
    while (at < text.size() && at < 2 && IsAsciiLetter(text[at])) {
        int letter = static_cast<unsigned char>(text[at]) - 64;
        column = at == 0 ? letter : column * 26 + letter;
        ++at;
    }
    if (at == 0)
        return false;
    long long row = ReadDigits(text, at);
    if (row < 1 || column < 1 || row > kSheetRows || column > kSheetColumns)
        return false;
    cell.row = static_cast<int>(row);
    cell.column = static_cast<int>(column);
    if (length)
        *length = at;
    return true;
}

// The narrow name is converted from m_name, not from the parameter, which has been moved from by
// then. This relies on m_name being declared before m_narrowName.
CPrintTemplate::CPrintTemplate(TemplateKind kind, std::u16string name)
    : m_kind(kind), m_name(std::move(name)), m_narrowName(CodePage::Utf16ToGbk(m_name)) {}

// Both files go into local buffers first, so a failure with either one leaves the contents held
// before untouched.
bool CPrintTemplate::LoadTemplate(const std::filesystem::path& programFolder) {
    auto readWhole = [](const std::optional<std::filesystem::path>& path, auto& out) {
        if (!path)
            return false;
        std::error_code ec;
        std::uintmax_t size = std::filesystem::file_size(*path, ec);
        if (ec || size > kMaxFileSize)
            return false;
        std::ifstream in(*path, std::ios::binary);
        if (!in)
            return false;
        out.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
        // A file that shrank meanwhile keeps what was read.
        out.resize(static_cast<std::size_t>(in.gcount()));
        // Reading fewer bytes than asked sets the stream's fail bit but not its bad bit, so a
        // short read still counts as success.
        return !in.bad();
    };
    std::string definition;
    std::vector<std::uint8_t> workbook;
    if (!readWhole(FindTemplateFile(programFolder, m_kind, m_narrowName, ".txt"), definition) ||
        !readWhole(FindTemplateFile(programFolder, m_kind, m_narrowName, ".xls"), workbook))
        return false;
    SetContents(std::move(definition), std::move(workbook));
    return true;
}

// The lists must match the text they came from, so replacing the text parses at once. The list
// entries hold copies of their strings, not views into m_definition.
void CPrintTemplate::SetContents(std::string definitionText, std::vector<std::uint8_t> workbook) {
    m_definition = std::move(definitionText);
    m_workbook = std::move(workbook);
    ParseDefinitions();
}

namespace {

// The next "=" of a definition section from `at` on, and where its line
// starts (never before the section's start), skipping comment lines. False
// when the section has no further definition.
bool NextDefinition(std::string_view section, std::size_t& at, std::size_t& eq, std::size_t& lineStart) {
    // The caller must move `at` past the "=" it was given, or the same one is found again. "=",
    // "#", quotes and line breaks are never the second byte of a GBK character, so searching for
    // them by byte cannot hit half a character.
    while (at < section.size()) {
        eq = section.find('=', at);
        if (eq == std::string_view::npos)
            return false;
        lineStart = eq;
        while (lineStart > 0 && !IsLineBreak(section[lineStart - 1]))
            --lineStart;
        if (section[lineStart] != '#')
            return true;
        std::size_t lf = section.find('\n', eq);
        if (lf == std::string_view::npos)
            return false;
        at = lf + 1;
    }
    return false;
}

} // namespace

void CPrintTemplate::ParseDefinitions() {
    m_list.clear();
    m_header.clear();
    const std::string_view text = m_definition;

    // name=cell lines of the list section.
    std::size_t base = 0;
    std::string_view section = Between(text, W().listStart, W().listEnd, base);
    std::size_t eq = 0;
    std::size_t lineStart = 0;
    // Every "=" is tried in turn, so an unquoted name may itself hold one: in "x=1=B2" the first
    // "=" is followed by no cell, and the second gives the name "x=1" at B2.
    for (std::size_t at = 0; NextDefinition(section, at, eq, lineStart);) {
        bool quoted = section[lineStart] == '"';
        std::string_view name;
        if (quoted) {
            std::size_t close = section.find('"', lineStart + 1);
            if (close == std::string_view::npos || close + 1 >= section.size() || section[close + 1] != '=')
                break; // a malformed quoted line ends the section
            if (close + 1 < at) {
                at = eq + 1; // a later "=" of a quoted line already placed
                continue;
            }
            name = section.substr(lineStart + 1, close - lineStart - 1);
            // The "=" found first may lie inside the quotes, as in "a=b" followed by =C3. Moving
            // to the one behind the closing quote makes C3 the cell and lets the scan resume after
            // it.
            eq = close + 1;
        } else {
            name = section.substr(lineStart, eq - lineStart);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
        }
        CellRef cell;
        // Text behind the cell is ignored, but a blank before it makes the parse fail. A name over
        // the limit is dropped, not shortened.
        if (ParseCellRef(section.substr(eq + 1), cell) && name.size() <= kMaxDefinitionText)
            m_list.push_back({cell, quoted, std::string(name)});
        at = eq + 1;
    }

    // cell=text lines of the header section.
    section = Between(text, W().headerStart, W().headerEnd, base);
    for (std::size_t at = 0; NextDefinition(section, at, eq, lineStart);) {
        CellRef cell;
        std::size_t length = 0;
        std::size_t lineEnd = section.find_first_of("\r\n", eq);
        std::string_view value = section.substr(eq + 1, lineEnd == std::string_view::npos ? lineEnd : lineEnd - eq - 1);
        // The whole left side must be a cell. In "B2=a=b" the first "=" gives B2 the text "a=b";
        // at the second the left side is "B2=a", whose cell ends after two bytes, so no second
        // entry arises.
        if (ParseCellRef(section.substr(lineStart, eq - lineStart), cell, &length) && lineStart + length == eq &&
            value.size() <= kMaxDefinitionText)
            m_header.push_back({cell, std::string(value)});
        at = eq + 1;
    }
}

std::size_t CPrintTemplate::FindOptionLine(std::string_view key, std::size_t& keyEnd) const {
    const std::string_view text = m_definition;
    // An empty key would match at every position.
    if (key.empty())
        return std::string_view::npos;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        // A match must open a line. This also rules out one that begins in the middle of a
        // two-byte character.
        if (at > 0 && !IsLineBreak(text[at - 1]))
            continue;
        std::size_t end = at + key.size();
        // A longer key of the same family ("宽2", "文件√") is not this one.
        if (end < text.size() && (IsDigit(text[end]) || text.compare(end, W().check.size(), W().check) == 0))
            continue;
        std::size_t lineEnd = text.find_first_of("\r\n", end);
        std::size_t eq = text.find('=', end);
        // The search for "=" runs on past the line end, so one found on a later line belongs to
        // another key.
        if (eq == std::string_view::npos || (lineEnd != std::string_view::npos && eq > lineEnd))
            continue; // no value on this line
        keyEnd = end;
        return eq;
    }
    return std::string_view::npos;
}

bool CPrintTemplate::EqualsNearKey(std::size_t keyEnd, std::size_t eq, std::size_t keyLength) {
    // One byte may stand between the key and its "=" (two for a key at the
    // very start of the file), as the courier's templates were written for.
    std::size_t allowed = keyEnd == keyLength ? 2 : 1;
    // FindOptionLine looks for the "=" from the key's end onwards, so the unsigned difference
    // cannot wrap.
    return eq - keyEnd <= allowed;
}

// Unlike the text and cell options, the "=" may stand at any distance from the key on its line. A
// written "-1" looks the same to the caller as a missing key, and a value without digits reads as
// 0.
int CPrintTemplate::GetIntOption(std::string_view key) const {
    std::size_t keyEnd = 0;
    std::size_t eq = FindOptionLine(key, keyEnd);
    if (eq == std::string_view::npos)
        return -1;
    return ReadInteger(m_definition, eq + 1);
}

std::u16string CPrintTemplate::GetTextOption(std::string_view key) const {
    std::size_t keyEnd = 0;
    std::size_t eq = FindOptionLine(key, keyEnd);
    if (eq == std::string_view::npos || !EqualsNearKey(keyEnd, eq, key.size()))
        return {};
    std::string_view text = m_definition;
    std::size_t lineEnd = text.find_first_of("\r\n", eq + 1);
    if (lineEnd == std::string_view::npos)
        lineEnd = text.size();
    return Trimmed(text.substr(eq + 1, lineEnd - eq - 1));
}

// The markers may stand anywhere in the text, not just at a line's start, and the content keeps
// its inner line breaks.
std::u16string CPrintTemplate::GetSection(std::string_view key) const {
    std::string start = "<" + std::string(key) + W().sectionStart;
    std::string end = "<" + std::string(key) + W().sectionEnd;
    std::size_t offset = 0;
    return Trimmed(Between(m_definition, start, end, offset));
}

int CPrintTemplate::GetCellOption(std::string_view key, int& row, int& column) const {
    std::size_t keyEnd = 0;
    std::size_t eq = FindOptionLine(key, keyEnd);
    if (eq == std::string_view::npos || !EqualsNearKey(keyEnd, eq, key.size()))
        return -1;
    std::string_view text = std::string_view(m_definition).substr(eq + 1);
    std::size_t lineEnd = text.find_first_of("\r\n");
    // The cell must be followed by a line break within 15 bytes of the "=".
    if (lineEnd == std::string_view::npos || lineEnd >= 15)
        return -1;
    std::string cellText(text.substr(0, lineEnd));
    // ParseCellRef does not fold case and would read "b" as column 34, so lower-case letters are
    // raised first.
    for (char& c : cellText)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    CellRef cell;
    std::size_t length = 0;
    if (!ParseCellRef(cellText, cell, &length) ||
        cellText.find_first_not_of(" \t", length) != std::string::npos)
        return -1;
    row = cell.row;
    column = cell.column;
    return column;
}

bool CPrintTemplate::HasFlag(std::string_view flag) const {
    // An empty flag would be found in any text, so it is refused.
    return !flag.empty() && std::string_view(m_definition).find(flag) != std::string_view::npos;
}

// The outputs come as column, then row, the reverse of GetCellOption; both are ints, so a swap
// compiles. They are not written when the name is absent.
bool CPrintTemplate::FindField(std::string_view name, int& column, int& row) const {
    for (const ListDefinition& d : m_list) {
        if (d.name == name) {
            column = d.cell.column;
            row = d.cell.row;
            return true;
        }
    }
    return false;
}

std::shared_ptr<const CPrintTemplate> LoadPrintTemplate(const std::filesystem::path& programFolder, TemplateKind kind,
                                                        std::u16string name) {
    // Loaded while still mutable, then handed out as const, so holders of the shared pointer
    // cannot change it.
    auto loaded = std::make_shared<CPrintTemplate>(kind, std::move(name));
    if (!loaded->LoadTemplate(programFolder))
        return nullptr;
    return loaded;
}

} // namespace orvik
