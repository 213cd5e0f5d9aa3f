#pragma once
// A print template: the definition text (.txt, GBK) that says which cell of
// the workbook (.xls) receives which value, and the workbook's bytes. Once
// loaded it does not change; the fills share it by std::shared_ptr<const>,
// so a template chosen anew while a batch prints leaves the batch its own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

enum class TemplateKind { Invoice = 0, Waybill = 1, Label = 2 };
inline constexpr int kTemplateKindCount = 3;

// "形式发票" / "快件面单" / "快件标签" (UTF-16) and "IVC_" / "TAB_" / "LBL_".
std::u16string_view TemplateKindName(TemplateKind kind);
std::string_view TemplateKindPrefix(TemplateKind kind);

// A cell of the sheet, 1-based (column A is 1).
struct CellRef {
    int row = 0;
    int column = 0;
};

// Rows and columns a workbook sheet can hold: nothing beyond is placed.
inline constexpr int kSheetRows = 65536;
inline constexpr int kSheetColumns = 256;

// One or two letters and a row number, no blanks ("B12", "AB3"). A letter
// counts as its byte value - 64, so "a1" is column 33 (the definition
// sections do not fold case). False for a row or column below 1 or beyond
// the sheet. `length` receives the bytes read.
bool ParseCellRef(std::string_view text, CellRef& cell, std::size_t* length = nullptr);

struct ListDefinition {
    CellRef cell;
    bool quoted = false;
    std::string name; // GBK, at most 255 bytes
};

struct HeaderDefinition {
    CellRef cell;
    std::string text; // GBK, at most 255 bytes
};

class CPrintTemplate {
public:
    // Files larger than this are not templates and do not load.
    static constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{64} << 20;
    static constexpr std::size_t kMaxDefinitionText = 255;

    CPrintTemplate(TemplateKind kind, std::u16string name);

    TemplateKind Kind() const { return m_kind; }
    const std::u16string& Name() const { return m_name; }
    const std::string& NarrowName() const { return m_narrowName; } // GBK

    // Reads DATA_MODEL/<prefix><name>.txt and .xls below `programFolder` and
    // parses the definitions. False when either file is missing, unreadable
    // or too large, or the name cannot be a template's.
    bool LoadTemplate(const std::filesystem::path& programFolder);
    // The two buffers as LoadTemplate fills them (tests, the benchmark).
    void SetContents(std::string definitionText, std::vector<std::uint8_t> workbook);
    // Rebuilds both definition lists from the definition text.
    void ParseDefinitions();

    // Options of the definition text, keys in GBK. A key begins a line and
    // is not followed directly by a digit or "√" (so "宽" is not "宽2");
    // the first line that holds it wins.
    // The number after the line's "=" (saturated to an int); -1 when absent.
    int GetIntOption(std::string_view key) const;
    // The rest of the line after "=", trimmed; empty when absent.
    std::u16string GetTextOption(std::string_view key) const;
    // The text between "<key开始>" and "<key结束>", trimmed; empty when absent.
    std::u16string GetSection(std::string_view key) const;
    // A cell (letters of either case) on the key's line; its column, or -1.
    int GetCellOption(std::string_view key, int& row, int& column) const;
    // The text occurs anywhere in the definition text.
    bool HasFlag(std::string_view flag) const;
    // The first list definition of `name` (GBK, byte for byte).
    bool FindField(std::string_view name, int& column, int& row) const;

    std::string_view DefinitionText() const { return m_definition; }
    const std::vector<std::uint8_t>& Workbook() const { return m_workbook; }
    const std::vector<ListDefinition>& ListDefinitions() const { return m_list; }
    const std::vector<HeaderDefinition>& HeaderDefinitions() const { return m_header; }
    bool HasDefinitions() const { return !m_list.empty() || !m_header.empty(); }

private:
    // Offset of the "=" on the line of `key`, or npos; `keyEnd` receives where the key ends.
    std::size_t FindOptionLine(std::string_view key, std::size_t& keyEnd) const;
    static bool EqualsNearKey(std::size_t keyEnd, std::size_t eq, std::size_t keyLength);

    TemplateKind m_kind;
    std::u16string m_name;
    std::string m_narrowName;
    std::string m_definition;
    std::vector<std::uint8_t> m_workbook;
    std::vector<ListDefinition> m_list;
    std::vector<HeaderDefinition> m_header;
};

// Creates and loads a template; null when it does not load.
std::shared_ptr<const CPrintTemplate> LoadPrintTemplate(const std::filesystem::path& programFolder, TemplateKind kind,
                                                        std::u16string name);

} // namespace orvik
