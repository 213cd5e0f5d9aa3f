#pragma once
// Downloading the courier's print templates (ECGetSysModel): the list of
// names, then one exchange per template, each pair written into DATA_MODEL
// under temporary names and renamed only when both files are whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "printing/PrintTemplate.h"
#include "server/Http.h"

namespace orvik {

inline constexpr std::string_view kTemplatePath = "/cgi-bin/REriv.dll?ECGetSysModel";
inline constexpr int kTemplateReplySize = 256000;
inline constexpr std::size_t kMaxListedTemplates = 500;

struct ListedTemplate {
    TemplateKind kind = TemplateKind::Label;
    std::string name; // GBK, as listed
};

// The list reply: the first line skipped, then one "<kind digit><name>" per
// line that ends with LF (a CR before the LF is dropped), at most 500; the
// list ends at the first empty name.
std::vector<ListedTemplate> ParseTemplateList(std::string_view reply);

// One template's reply: "+0\n<t>\n<x>\n" then t + 1 bytes of definition text
// and x bytes of workbook, all within `reply`. Nothing when it is anything else.
struct TemplateFiles {
    std::string_view definition;
    std::string_view workbook;
};
std::optional<TemplateFiles> ParseTemplateReply(std::string_view reply);

// Writes the pair under temporary names and renames both into place; on any
// failure the old pair stays as it was. False when it was not written.
bool StoreTemplatePair(const std::filesystem::path& programFolder, TemplateKind kind, std::string_view gbkName,
                       const TemplateFiles& files);

struct TemplateDownloadResult {
    int count = 0;             // pairs written
    std::u16string message;    // to show when done
    bool redirected = false;   // the server moved us: store `server` as it is now
    ServerAddress server;      // the address after the download
};

// The exchange, replaceable by tests: (host, port, body, buffer, size) -> result.
using TemplatePoster = std::function<int(std::string_view, int, std::string_view, char*, int)>;

// The whole download; `progress(done, total)` is called before each template.
// Blocking: run it off the user-interface thread.
TemplateDownloadResult DownloadTemplates(ServerAddress server, std::string_view siteId,
                                         const std::filesystem::path& programFolder,
                                         const std::function<void(int, int)>& progress = {},
                                         TemplatePoster post = {});

} // namespace orvik
