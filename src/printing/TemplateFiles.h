#pragma once
// Where template pairs live: DATA_MODEL/<prefix><name>.txt and .xls below the
// program folder, the name written in UTF-8 on disk. Every path to a template
// file is built here, from a name that passed IsTemplateName, so no name from
// the server or a file can reach outside DATA_MODEL.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/PrintTemplate.h"

namespace orvik {

inline constexpr std::string_view kTemplateFolder = "DATA_MODEL";
inline constexpr std::size_t kMaxTemplateName = 31; // GBK bytes

// A name (GBK) fit for a file name: 1-31 bytes that decode as GBK, no "/",
// "\" and no control characters (checked on the decoded characters: a GBK
// trail byte may be 0x5C).
bool IsTemplateName(std::string_view gbkName);

// The file a template of `kind` named `gbkName` is written to; `extension` is
// ".txt" or ".xls". Nothing when the name is refused.
std::optional<std::filesystem::path> TemplateFilePath(const std::filesystem::path& programFolder, TemplateKind kind,
                                                      std::string_view gbkName, std::string_view extension);

// The file to read: the exact path when it exists, else the first file of the
// folder (in name order) whose name equals it without regard to ASCII letter
// case, as the courier's templates are named on systems that ignore case.
std::optional<std::filesystem::path> FindTemplateFile(const std::filesystem::path& programFolder, TemplateKind kind,
                                                      std::string_view gbkName, std::string_view extension);

// The templates of a kind that can be chosen: every "<prefix>name.xls" (prefix
// and extension in either case) with its ".txt", the name with its ASCII
// letters upper-cased and without the prefix, each name once, in name order.
// Files whose names are not UTF-8 of GBK characters, or longer than 31 GBK
// bytes, are not listed.
std::vector<std::u16string> ListTemplates(const std::filesystem::path& programFolder, TemplateKind kind);

} // namespace orvik
