/*
 * Turns template names into paths inside the template folder, and finds or lists the files there.
 * TemplateFilePath refuses a name that fails IsTemplateName; FindTemplateFile starts from that
 * path and falls back to a scan of the folder that ignores ASCII case. ListTemplates goes the
 * other way, from file names back to template names, and uses both checks to confirm each one.
 * Nothing is cached, so a call sees the folder as it is at that moment, and an unreadable folder
 * looks the same as one without a match.
 */
#include "printing/TemplateFiles.h"

#include <algorithm>
#include <system_error>

#include "platform/CodePage.h"

namespace orvik {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds ASCII letters only, which suits names in UTF-8: the bytes of other characters are 0x80 or
// above and have to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

std::filesystem::path Folder(const std::filesystem::path& programFolder) { return programFolder / kTemplateFolder; }

} // namespace

bool IsTemplateName(std::string_view gbkName) {
    if (gbkName.empty() || gbkName.size() > kMaxTemplateName)
        return false;
    std::u16string text = CodePage::GbkToUtf16(gbkName);
    // Bytes that are no GBK character come back as "?": the name would not
    // survive the trip to a file name and back.
    std::string back;
    if (!CodePage::TryUtf16ToGbk(text, back) || back != gbkName)
        return false;
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\')
            return false;
    return true;
}

std::optional<std::filesystem::path> TemplateFilePath(const std::filesystem::path& programFolder, TemplateKind kind,
                                                      std::string_view gbkName, std::string_view extension) {
    if (!IsTemplateName(gbkName))
        return std::nullopt;
    std::string file = std::string(TemplateKindPrefix(kind)) + CodePage::GbkToUtf8(gbkName) + std::string(extension);
    return Folder(programFolder) / file;
}

std::optional<std::filesystem::path> FindTemplateFile(const std::filesystem::path& programFolder, TemplateKind kind,
                                                      std::string_view gbkName, std::string_view extension) {
    std::optional<std::filesystem::path> exact = TemplateFilePath(programFolder, kind, gbkName, extension);
    if (!exact)
        return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_regular_file(*exact, ec))
        return exact;
    const std::string wanted = exact->filename().string();
    std::vector<std::string> matches;
    // A missing folder sets `ec` in the constructor, so the loop does not start and the result is
    // simply no match.
    for (std::filesystem::directory_iterator it(Folder(programFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (EqualsNoCase(name, wanted) && it->is_regular_file(ec))
            matches.push_back(std::move(name));
    }
    if (matches.empty())
        return std::nullopt;
    // The order of a directory scan is unspecified; sorting lets the same file win each time when
    // several differ only in case.
    std::sort(matches.begin(), matches.end());
    return Folder(programFolder) / matches.front();
}

std::vector<std::u16string> ListTemplates(const std::filesystem::path& programFolder, TemplateKind kind) {
    const std::string_view prefix = TemplateKindPrefix(kind);
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Folder(programFolder), ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::u16string> names;
    for (const std::string& file : files) {
        // The length test comes first: it keeps the prefix and the extension (4 characters) from
        // overlapping and the subtractions from wrapping. A file with nothing between the two gets
        // past this line with an empty name, which IsTemplateName then refuses.
        if (file.size() < prefix.size() + 4 || !EqualsNoCase(std::string_view(file).substr(0, prefix.size()), prefix) ||
            !EqualsNoCase(std::string_view(file).substr(file.size() - 4), ".xls"))
            continue;
        std::string utf8 = file.substr(prefix.size(), file.size() - prefix.size() - 4);
        std::u16string name = CodePage::Utf8ToUtf16(utf8);
        if (CodePage::Utf16ToUtf8(name) != utf8)
            continue; // not UTF-8
        std::string gbk;
        if (!CodePage::TryUtf16ToGbk(name, gbk) || !IsTemplateName(gbk))
            continue;
        if (!FindTemplateFile(programFolder, kind, gbk, ".txt"))
            continue;
        // Shown as the courier's systems show it: ASCII letters in upper case.
        for (char16_t& c : name)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - u'a' + u'A');
        // Behind the prefix, "abc.xls" and "ABC.xls" both show as "ABC"; the first in sorted order
        // keeps the place.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace orvik
