/*
 * Gives the shell one place for its command and message numbers, its page table, its status texts
 * and the word lists behind stored indexes. A page command is tied to its page through kPages,
 * where the position in the array is the page index. The word lists work the same way: a stored
 * number has a meaning only through the position of a word. Numbers and positions are therefore
 * part of the data and the messages exchanged, and changing one affects more than the text shown.
 */
#pragma once
// Fixed numbers and texts of the application shell: command, page and message
// numbers, the vocabularies that records store as indexes, and the shell's own
// operator texts.

#include <array>
#include <string_view>

namespace orvik {

// Menu and toolbar commands.
namespace cmd {
inline constexpr int Login = 32771;
inline constexpr int Save = 32772;
inline constexpr int Upload = 32773;
inline constexpr int DownloadBaseData = 32774;
inline constexpr int PrintReportRule = 32776;
inline constexpr int PageRecordQuery = 32778;
inline constexpr int PagePreEntry = 32780;
inline constexpr int PageCheckpoint = 32781;
inline constexpr int New = 32782;
inline constexpr int Delete = 32783;
inline constexpr int Copy = 32784;
inline constexpr int Paste = 32785;
inline constexpr int PageAddressBook = 32789;
inline constexpr int Query = 32790;
inline constexpr int Export = 32792;
inline constexpr int PromptPhrases = 32793;
// The six busy commands are not one unbroken run: after 32798 come 32803 and 32805. Go through
// kBusy instead of testing a range, which would also take in SelectAll's neighbours such as 32804.
inline constexpr int Busy0 = 32795;
inline constexpr int Busy1 = 32796;
inline constexpr int Busy2 = 32797;
inline constexpr int Busy3 = 32798;
inline constexpr int Busy4 = 32803;
inline constexpr int Busy5 = 32805;
inline constexpr int SelectAll = 32806;
inline constexpr int Refresh = 32808;
inline constexpr int SettlementSummary = 32809;
inline constexpr int PageSettlement = 32810;
inline constexpr int PriceSelected = 32811;
inline constexpr int TidyWaybills = 32812;
inline constexpr int LabelTemplate = 32813;
inline constexpr int InvoiceTemplate = 32814;
inline constexpr int WaybillTemplate = 32815;
inline constexpr int DownloadTemplates = 32816;
inline constexpr int PrintLabels = 32817;
inline constexpr int PrintWaybills = 32818;
inline constexpr int PrintProforma = 32819;
inline constexpr int ProformaToFile = 32820;
inline constexpr int Import = 32821;
inline constexpr int CompanyWebsite = 32822;
inline constexpr int ScaleSettings = 32823;
inline constexpr int ProgramSettings = 32824;
inline constexpr int PageUploadedQuery = 32825;
inline constexpr int PriceQuote = 32832;
inline constexpr int PrinterSettings = 32840;
// From here on the values lie in the range MFC reserves for its standard commands (0xE000 to
// 0xEFFF), apart from the shell's own numbers above.
inline constexpr int Exit = 57665;
inline constexpr int About = 57664;
inline constexpr int Print = 57607;
inline constexpr int PrintDirect = 57608;
inline constexpr int PrintPreview = 57609;
inline constexpr int ViewToolbar = 59392;
inline constexpr int ViewStatusBar = 59393;

inline constexpr std::array<int, 6> kBusy = {Busy0, Busy1, Busy2, Busy3, Busy4, Busy5};
} // namespace cmd

// Messages to the work pages (their hooks keep these numbers).
namespace msg {
// The numbers below are not in ascending order, so look through the whole list before taking a new
// one.
inline constexpr int UploadNotice = 1131;  // WM_UPLOAD_NOTICE
inline constexpr int PageSpecific1132 = 1132;
inline constexpr int PriceNotice = 1133;   // WM_PRICE_NOTICE
inline constexpr int PrintNotice = 1134;
// CAddressSuggest declares the same number as kSuggestMessage. The two are separate constants and
// must change together.
inline constexpr int AddressSuggest = 1135;
inline constexpr int PageSpecific1141 = 1141;
inline constexpr int PageSpecific1127 = 1127;
inline constexpr int RecordChanged = 1128; // a dialog saved (1) or deleted (0) a record
inline constexpr int PageSpecific1129 = 1129;
inline constexpr int PageSpecific1137 = 1137;
inline constexpr int ScaleWindowChanged = 1142;
} // namespace msg

// The six work pages, by index.
struct PageEntry {
    // The texts are views and own nothing; they must refer to storage that lasts for the whole
    // run, as the literals in kPages do.
    int command;
    std::u16string_view menuText;
    std::u16string_view caption;
};

// Keep this equal to the number of entries in kPages. With too few entries the array still
// compiles and ends in an entry with command 0 and empty texts; too many do not compile.
inline constexpr int kPageCount = 6;
// The order sets the page index: PageAddressBook stands fourth, so its index is 3. Moving an entry
// renumbers the pages after it.
inline constexpr std::array<PageEntry, kPageCount> kPages = {{
    {cmd::PagePreEntry, u"预录-本地业务预录管理", u"●预录未上传业务记录列表"},
    {cmd::PageRecordQuery, u"核单-已入系统快件记录核查", u"●业务记录列表"},
    {cmd::PageCheckpoint, u"检查-检查点运转信息扫描", u"●检查点扫描记录列表"},
    {cmd::PageAddressBook, u"名录-收/发件人资料管理", u"●收/发件人记录列表"},
    {cmd::PageSettlement, u"结算-快件结算记录查询", u"●快递业务结算记录列表"},
    {cmd::PageUploadedQuery, u"预查-查询已上传的预录单信息", u"●已上传未处理预录业务记录列表"},
}};

// Index of the page a page command shows, or -1.
int PageOfCommand(int command);

inline constexpr std::u16string_view kTitleBase = u"澜川速运-客户端";
inline constexpr std::string_view kSiteIdentifier = "halbo";
inline constexpr int kDefaultServerPort = 80;
inline constexpr std::u16string_view kInitialStatusText =
    u"当前操作：-----系统用户验证登入 (28)................................";
// The operation pane between operations, and the operations it names.
inline constexpr std::u16string_view kIdleStatusText = u"当前操作：-----就绪";
inline constexpr std::u16string_view kLoginStatusText = u"当前操作：-----登入服务器……";
inline constexpr std::u16string_view kDownloadStatusText = u"当前操作：-----下载更新基本数据……";

// Vocabularies: records and the server store the index, so the order is fixed.
inline constexpr std::array<std::u16string_view, 11> kShipmentStates = {
    u"未发", u"已发", u"转运", u"送达", u"超时", u"扣关", u"错误", u"丢失", u"退件", u"异常", u"销毁"};
// Index 0 is 月结, 1 is 现付 and 2 is 到付. Putting a new method in front would turn a stored 1 from 现付
// into 月结, so add at the end and raise the array size.
inline constexpr std::array<std::u16string_view, 3> kPaymentMethods = {u"月结", u"现付", u"到付"};
inline constexpr std::array<std::u16string_view, 3> kShipmentKinds = {u"文件", u"包裹", u"防水袋"};
inline constexpr std::array<std::u16string_view, 3> kCustomerGroups = {u"大陆", u"华语", u"外语"};
// These indexes are separate from those of kShipmentStates: 异常 is 4 here but 9 there.
inline constexpr std::array<std::u16string_view, 5> kCheckpointEvents = {u"到站", u"出站", u"派送", u"签收", u"异常"};
// Provinces and regions come first, the municipalities from 重庆 to 上海 take 27 to 30, and 台湾, 香港 and
// 澳门 take 31 to 33. Sorting the list would change what each index means.
inline constexpr std::array<std::u16string_view, 34> kChineseProvinces = {
    u"安徽", u"福建", u"甘肃", u"广东", u"广西", u"贵州", u"海南", u"河北", u"河南", u"黑龙江", u"湖北", u"湖南",
    u"吉林", u"江苏", u"江西", u"辽宁", u"内蒙古", u"宁夏", u"青海", u"山东", u"山西", u"陕西", u"四川", u"西藏",
    u"新疆", u"云南", u"浙江", u"重庆", u"北京", u"天津", u"上海", u"台湾", u"香港", u"澳门"};
// Grouped by region: Asia from 0, the Americas from 11 (美国), Oceania from 18, Europe from 20 and
// Africa from 40. A new country placed within its region would shift the indexes of those after
// it.
inline constexpr std::array<std::u16string_view, 42> kCommonCountries = {
    u"日本", u"韩国", u"印度尼西亚", u"马来西亚", u"印度", u"巴基斯坦", u"越南", u"泰国", u"菲律宾", u"柬埔寨",
    u"蒙古", u"美国", u"加拿大", u"巴西", u"墨西哥", u"阿根廷", u"智利", u"古巴", u"澳大利亚", u"新西兰",
    u"英国", u"法国", u"德国", u"意大利", u"西班牙", u"俄罗斯", u"葡萄牙", u"希腊", u"荷兰", u"爱尔兰",
    u"奥地利", u"丹麦", u"挪威", u"比利时", u"瑞典", u"瑞士", u"土耳其", u"罗马尼亚", u"乌克兰", u"匈牙利",
    u"埃及", u"南非"};
} // namespace orvik
