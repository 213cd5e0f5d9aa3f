/*
 * Drives one workbook in the office over UNO: creates or loads it, reads and writes cells, places
 * pictures, prints, exports a PDF and saves. The opening methods set m_file, start the office and
 * put the loaded document in m_doc; the cell methods then work on its first sheet and refuse with
 * an error text when nothing is open. Rows and columns count from 1 here and from 0 in UNO, so
 * they are shifted at the office calls. Edits stay in the office's memory until SaveAndClose
 * writes them to m_file; Close drops them.
 */
#include "common/ExcelAutomation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <charconv>
#include <fstream>

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/view/PaperOrientation.hpp>
#include <com/sun/star/view/PrintableState.hpp>
#include <com/sun/star/view/XPrintJobBroadcaster.hpp>
#include <com/sun/star/view/XPrintJobListener.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include "common/OfficeUno.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"

// POSIX leaves this declaration to the program. posix_spawnp gets it so that the viewer inherits
// the environment of this process, the display settings among it.
extern char** environ;

namespace orvik {

using namespace unoapi;
using uno::Any;
using uno::Reference;
using uno::Sequence;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;
using ::rtl::OUString;

// The path is taken as UTF-8 and shown between quotation marks, so a name with spaces stays
// readable as one name.
std::u16string ReplaceQuestion(const std::filesystem::path& file) {
    return u"文件:\"" + CodePage::Utf8ToUtf16(file.string()) + u"\"已经存在,\r\n替换掉吗?";
}

// The office's objects for one open workbook. Releasing these references does not close the
// document in the office, so whoever drops a Document has to call CloseComponent on it first.
struct CExcelAutomation::Document {
    Reference<lang::XComponent> component;
    Reference<sheet::XSpreadsheet> sheet;
    Reference<drawing::XShape> picture;
    // The filter that read the file, so that saving keeps its format. It stays empty for a
    // workbook built by OpenWithRows, and SaveAndClose then chooses by the file's extension.
    OUString filterName;
};

namespace {

// One character of column width in 1/100 mm, as the .xls writer counts characters.
constexpr sal_Int32 kCharacterWidth = 225;

constexpr std::u16string_view kBeyondSheet = u"单元格超出工作表范围。";
constexpr std::u16string_view kNothingOpen = u"没有打开的工作簿。";

// The name has to be plain ASCII, as createFromAscii expects; text in other encodings belongs in
// the value.
beans::PropertyValue Property(const char* name, const Any& value) {
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

template <class... P>
Sequence<beans::PropertyValue> Props(const P&... properties) {
    // The sequence copies the elements, so the local array may go at the return. At least one
    // property is needed, since C++ has no array of length zero.
    beans::PropertyValue list[] = {properties...};
    return Sequence<beans::PropertyValue>(list, sizeof...(P));
}

// The office's filter for a workbook written under this name.
OUString FilterForFile(const std::filesystem::path& file) {
    // Lower case first, so that "A.XLSX" is treated like "a.xlsx". The lambda takes an unsigned
    // char because tolower is undefined for negative values, which bytes of a UTF-8 name can be.
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".xlsx")
        return "Calc MS Excel 2007 XML";
    if (ext == ".ods")
        return "calc8";
    // Every other extension, and a name without one, gets the old binary format.
    return "MS Excel 97";
}

// Closes a document in the office, first by the polite way and, when that is vetoed or not
// offered, by dispose(). A null reference is accepted, so callers may pass the result of a failed
// load. Exceptions other than the veto go on to the caller.
void CloseComponent(const Reference<lang::XComponent>& component) {
    if (!component.is())
        return;
    Reference<util::XCloseable> closeable(component, UNO_QUERY);
    try {
        if (closeable.is()) {
            closeable->close(true);
            return;
        }
    } catch (const util::CloseVetoException&) {
    }
    component->dispose();
}

// Collects the state a print job reports; print() may return before the job's end is reported.
class PrintWatch : public ::cppu::WeakImplHelper1<view::XPrintJobListener> {
public:
    enum class Outcome { Spooled, Refused, Failed, NoAnswer };

    // Called on a thread of the UNO connection while the printing thread sleeps in Wait, hence the
    // lock. Only the latest state is kept.
    void SAL_CALL printJobEvent(const view::PrintJobEvent& event) override {
        std::lock_guard lock(m_mutex);
        m_state = event.State;
        m_cv.notify_all();
    }
    void SAL_CALL disposing(const lang::EventObject&) override {}

    // Spooled when the job was spooled or completed; Refused when the spooler did not take it (it is not
    // running); Failed when the job failed or was aborted; NoAnswer when it did not end in time.
    Outcome Wait(std::chrono::milliseconds timeout) {
        // The condition is tested before the first sleep, so a job that ended before Wait was
        // called is seen at once and not waited for.
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, timeout, [this] { return Final(m_state); });
        if (m_state == view::PrintableState_JOB_SPOOLED || m_state == view::PrintableState_JOB_COMPLETED)
            return Outcome::Spooled;
        if (m_state == view::PrintableState_JOB_SPOOLING_FAILED)
            return Outcome::Refused;
        return Final(m_state) ? Outcome::Failed : Outcome::NoAnswer;
    }

private:
    // The states after which no other follows. A job that has merely started is not among them, so
    // Wait goes on until the end or the timeout.
    static bool Final(int state) {
        return state == view::PrintableState_JOB_SPOOLED || state == view::PrintableState_JOB_COMPLETED ||
               state == view::PrintableState_JOB_ABORTED || state == view::PrintableState_JOB_FAILED ||
               state == view::PrintableState_JOB_SPOOLING_FAILED;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // No state of the office has this value; a job that never reports anything therefore ends as
    // NoAnswer.
    int m_state = -1;
};

// Starts the desktop's opener without a shell, so blanks and quotes in the path need no escaping.
// True means that the opener succeeded, or that it is still running after the short wait; false
// that it could not be started or ended with an error.
bool OpenWithDesktopViewer(const std::filesystem::path& file) {
    std::string program = "xdg-open";
    // posix_spawnp wants writable char pointers, so program name and path are held in strings that
    // outlive the call.
    std::string arg = file.string();
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // The opener ends at once with an error status when no program takes the file; a viewer it runs
    // itself may stay for long, and is then reaped in the background.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // Looks every 20 ms without blocking. An exit status 0 within the 1500 ms is success; any
    // other status, or an end by a signal, is failure.
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // The child can no longer be waited for, so its status is unknown; it did start, and that
        // counts as opened. An interrupted call is simply repeated.
        if (ended < 0 && errno != EINTR)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Someone has to collect the exit status, or the ended viewer stays as a zombie until this
    // process ends. The thread holds the pid by value because the function returns before it is
    // done.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace

CExcelAutomation::CExcelAutomation(OfficeService& office, Prompt& prompt) : m_office(office), m_prompt(prompt) {}

// A workbook that was not saved by then is closed without saving.
CExcelAutomation::~CExcelAutomation() {
    Close();
}

// Only records the text; the caller still has to return false itself. A later failure replaces an
// earlier text.
void CExcelAutomation::Fail(std::u16string_view text) {
    m_errorText = text;
}

// The guard that the working methods check before they touch m_doc. It looks only at local state,
// so it does not notice that the office has died; that shows as an exception in the next call.
bool CExcelAutomation::IsOpen() const {
    return m_doc && m_doc->component.is() && !m_closed;
}

// Runs one office operation: serialised with every other office call, and no exception of the office
// (or of a lost connection to it) gets out; it becomes the error text and a false result.
#define OFFICE_CALL(...)                                                                \
    std::lock_guard officeLock(m_office.Internals().mutex);                              \
    try {                                                                                \
        __VA_ARGS__                                                                      \
    } catch (const lang::IndexOutOfBoundsException&) {                                   \
        Fail(kBeyondSheet);                                                              \
    } catch (const uno::Exception& e) {                                                  \
        Fail(e.Message.isEmpty() ? std::u16string(u"Office error") : ToU16(e.Message)); \
    } catch (const std::exception& e) {                                                  \
        Fail(CodePage::Utf8ToUtf16(e.what()));                                           \
    }

// Makes the path free for a new file; true when nothing is there any more. With `ask` the user
// decides first, and a "no" leaves the file untouched and sets kUserCancelled, so that callers can
// tell it from a failure. Without `ask` the file goes unasked.
bool CExcelAutomation::RemoveExisting(const std::filesystem::path& file, bool ask) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    if (ask && !m_prompt.AskYesNo(ReplaceQuestion(file), {}, PromptIcon::Question)) {
        Fail(kUserCancelled);
        return false;
    }
    if (!std::filesystem::remove(file, ec) || ec) {
        Fail(kReplaceFailed);
        return false;
    }
    return true;
}

// Has the office create a spreadsheet, store it under the name and close it again; Open then loads
// it like any other file. The `return true` inside OFFICE_CALL leaves this method, so the `return
// false` behind the block is reached only after an exception.
bool CExcelAutomation::CreateEmptyWorkbook(const std::filesystem::path& file) {
    OFFICE_CALL({
        Reference<frame::XComponentLoader> loader(m_office.Internals().desktop, UNO_QUERY_THROW);
        Sequence<beans::PropertyValue> args = Props(Property("Hidden", Any(true)));
        Reference<lang::XComponent> doc = loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
        if (!doc.is()) {
            Fail(kOfficeStartFailed);
            return false;
        }
        try {
            Reference<frame::XStorable> storable(doc, UNO_QUERY_THROW);
            // The format follows the extension, because a new document has no filter of its own
            // yet. Overwrite lets the office replace a file that has appeared meanwhile.
            Sequence<beans::PropertyValue> store = Props(Property("FilterName", Any(FilterForFile(file))),
                                                 Property("Overwrite", Any(true)));
            storable->storeToURL(FileUrl(file), store);
        } catch (...) {
            // Without this the hidden document would stay open in the office with nobody holding
            // it. The exception goes on to OFFICE_CALL, which turns it into the error text.
            CloseComponent(doc);
            throw;
        }
        CloseComponent(doc);
        return true;
    })
    return false;
}

// Puts a copy of the template at the path, or an empty workbook when the template's path is empty,
// the template is missing or the copy fails. A bad template is therefore no error for the caller.
// The replace question is put to the user in every case here.
bool CExcelAutomation::PrepareFromTemplate(const std::filesystem::path& file, const std::filesystem::path& templateFile) {
    if (!RemoveExisting(file, true))
        return false;
    std::error_code ec;
    if (!templateFile.empty() && std::filesystem::exists(templateFile, ec) &&
        std::filesystem::copy_file(templateFile, file, ec) && !ec)
        return true;
    // A copy that broke off may have left part of a file; it has to go before the empty workbook
    // is written.
    std::filesystem::remove(file, ec);
    return CreateEmptyWorkbook(file);
}

// The same as PrepareFromTemplate with the contents from memory: null, length 0 or a failed write
// leads to an empty workbook. Here m_askReplace decides whether an existing file is replaced
// without the question.
bool CExcelAutomation::PrepareFromBytes(const std::filesystem::path& file, const void* bytes, size_t length) {
    if (!RemoveExisting(file, m_askReplace))
        return false;
    if (length > 0 && bytes != nullptr) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
        // Closed before the test, since buffered bytes may fail only when they are flushed; a full
        // disk shows here and not in write().
        out.close();
        if (out)
            return true;
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    return CreateEmptyWorkbook(file);
}

// Loads the file and makes it the current workbook. The office has to be started and the file has
// to exist. The document is built in a local variable and moved to m_doc at the very end, so after
// a failure m_doc and m_closed are as they were before.
bool CExcelAutomation::Open(std::u16string_view sheetName, const std::filesystem::path& file) {
    OFFICE_CALL({
        Reference<frame::XComponentLoader> loader(m_office.Internals().desktop, UNO_QUERY_THROW);
        Sequence<beans::PropertyValue> args = Props(Property("Hidden", Any(true)),
                                            Property("MacroExecutionMode", Any(sal_Int16(0))));
        auto doc = std::make_unique<Document>();
        doc->component = loader->loadComponentFromURL(FileUrl(file), "_blank", 0, args);
        if (!doc->component.is()) {
            Fail(kFileMissing);
            return false;
        }
        Reference<frame::XModel> model(doc->component, UNO_QUERY);
        if (model.is()) {
            // The filter that the office detected from the contents is kept. It may differ from
            // the extension, and SaveAndClose prefers it.
            for (const auto& arg : model->getArgs())
                if (arg.Name == "FilterName")
                    arg.Value >>= doc->filterName;
        }
        Reference<sheet::XSpreadsheetDocument> workbook(doc->component, UNO_QUERY);
        // The office reads any file as text when nothing else fits; that is not a workbook.
        if (!workbook.is() || doc->filterName.startsWith("Text")) {
            // Closed by hand on each refusal, because dropping `doc` alone would leave the hidden
            // document loaded in the office.
            CloseComponent(doc->component);
            Fail(kNotWorkbook);
            return false;
        }
        Reference<container::XIndexAccess> sheets(workbook->getSheets(), UNO_QUERY_THROW);
        sheets->getByIndex(0) >>= doc->sheet;
        if (!doc->sheet.is()) {
            CloseComponent(doc->component);
            Fail(kNotWorkbook);
            return false;
        }
        if (!sheetName.empty()) {
            // With an empty sheet name the workbook keeps the name it has; OpenExisting relies on
            // this.
            Reference<container::XNamed> named(doc->sheet, UNO_QUERY_THROW);
            named->setName(ToOUString(sheetName));
        }
        m_doc = std::move(doc);
        m_closed = false;
        return true;
    })
    return false;
}

// Replaces the file by a copy of the template and opens it. The office is started before the file
// is touched, so that a failed start leaves an existing file in place.
bool CExcelAutomation::OpenFromTemplate(std::u16string_view sheetName, const std::filesystem::path& file,
                                        const std::filesystem::path& templateFile, bool visible) {
    (void)visible;
    m_errorText.clear();
    // Made absolute because a file URL needs the full path, and the office may run in another
    // working directory.
    m_file = std::filesystem::absolute(file);
    if (!m_office.Start()) {
        Fail(kOfficeStartFailed);
        return false;
    }
    if (!PrepareFromTemplate(m_file, templateFile))
        return false;
    return Open(sheetName, m_file);
}

// Builds a new workbook with all rows at once: the rows go through a text file beside the
// workbook, which the office imports in one load instead of one call per cell. m_file itself holds
// the empty workbook until SaveAndClose writes over it.
bool CExcelAutomation::OpenWithRows(std::u16string_view sheetName, const std::filesystem::path& file,
                                    const std::vector<std::vector<CellValue>>& rows) {
    m_errorText.clear();
    m_file = std::filesystem::absolute(file);
    if (!m_office.Start()) {
        Fail(kOfficeStartFailed);
        return false;
    }
    // The replace question and the empty workbook, as for any new workbook.
    if (!PrepareFromTemplate(m_file, {}))
        return false;
    // The rows as UTF-8 comma-separated text: every text quoted (read as text,
    // never as a number, date or formula), numbers bare.
    std::size_t width = 1;
    for (const auto& r : rows)
        width = std::max(width, r.size());
    std::string csv;
    for (const auto& r : rows) {
        for (std::size_t c = 0; c < r.size(); ++c) {
            if (c > 0)
                csv += ',';
            const CellValue& v = r[c];
            if (auto* number = std::get_if<double>(&v)) {
                char text[64];
                // to_chars writes the shortest text that reads back as the same double, with a
                // point whatever the locale: 0.1 becomes "0.1", never "0,1", which would split
                // into two fields. 64 characters are ample for that form.
                auto [end, error] = std::to_chars(text, text + sizeof text, *number);
                csv.append(text, end);
                (void)error;
            } else if (auto* b = std::get_if<bool>(&v)) {
                // Booleans become bare numbers. An empty value matches none of the branches and
                // leaves an empty field between its commas, so the cells after it keep their
                // columns.
                csv += *b ? '1' : '0';
            } else if (auto* t = std::get_if<std::u16string>(&v)) {
                csv += '"';
                // A quote inside the text is doubled, so a"b is written as "a""b". Going byte by
                // byte is fine, as no byte of a longer UTF-8 character equals the quote.
                for (char ch : CodePage::Utf16ToUtf8(*t)) {
                    if (ch == '"')
                        csv += '"';
                    csv += ch;
                }
                csv += '"';
            }
        }
        csv += '\n';
    }
    std::filesystem::path source = m_file;
    // Appended, not exchanged: "list.xls" gives "list.xls.rows.csv", so the name cannot meet the
    // workbook's own.
    source += ".rows.csv";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << csv;
        // Flushed before the test, so that a write error of the buffered rest is seen before the
        // office reads the file.
        if (!out.flush()) {
            Fail(u"文件保存失败。");
            return false;
        }
    }
    // Deletes the text file on every way out from here on, exceptions included. It stands outside
    // the OFFICE_CALL block, so the import is over when it runs.
    struct Remove {
        std::filesystem::path path;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } removeSource{source};
    // Every column standard (bare numbers become numbers); quoted fields as
    // text; no special numbers (dates) and no formulas detected.
    std::string columns;
    // One "column/format" pair for each column, counted from 1: for width 3 this is "1/1/2/1/3/1".
    // The width is at least 1, so the list is never empty.
    for (std::size_t c = 1; c <= width; ++c)
        columns += (c > 1 ? "/" : "") + std::to_string(c) + "/1";
    // The separator and the quote given here have to agree with the comma and the quote that the
    // loop above writes.
    std::string options = "44,34,76,1," + columns + ",1033,true,false,false,false,false,-1,false";
    OFFICE_CALL({
        Reference<frame::XComponentLoader> loader(m_office.Internals().desktop, UNO_QUERY_THROW);
        Sequence<beans::PropertyValue> args =
            Props(Property("Hidden", Any(true)), Property("FilterName", Any(OUString("Text - txt - csv (StarCalc)"))),
                  Property("FilterOptions", Any(OUString::createFromAscii(options.c_str()))));
        auto doc = std::make_unique<Document>();
        doc->component = loader->loadComponentFromURL(FileUrl(source), "_blank", 0, args);
        Reference<sheet::XSpreadsheetDocument> workbook(doc->component, UNO_QUERY);
        if (!workbook.is()) {
            // The component may be null here when the load failed; CloseComponent accepts that.
            CloseComponent(doc->component);
            Fail(u"文件保存失败。");
            return false;
        }
        Reference<container::XIndexAccess> sheets(workbook->getSheets(), UNO_QUERY_THROW);
        sheets->getByIndex(0) >>= doc->sheet;
        if (!sheetName.empty())
            Reference<container::XNamed>(doc->sheet, UNO_QUERY_THROW)->setName(ToOUString(sheetName));
        m_doc = std::move(doc); // saved with the filter of the file's own name
        m_closed = false;
        return true;
    })
    return false;
}

// The counterpart of OpenFromTemplate for a workbook held in memory, with the same order: office
// first, then the file, then the load.
bool CExcelAutomation::OpenFromBytes(std::u16string_view sheetName, const std::filesystem::path& file,
                                     const void* bytes, size_t length, bool visible) {
    (void)visible;
    m_errorText.clear();
    m_file = std::filesystem::absolute(file);
    if (!m_office.Start()) {
        Fail(kOfficeStartFailed);
        return false;
    }
    if (!PrepareFromBytes(m_file, bytes, length))
        return false;
    return Open(sheetName, m_file);
}

// Opens a file as it stands: no question, no new file and no renamed sheet. SaveAndClose will
// write back over this same file.
bool CExcelAutomation::OpenExisting(const std::filesystem::path& file) {
    m_errorText.clear();
    m_file = std::filesystem::absolute(file);
    if (!m_office.Start()) {
        Fail(kOfficeStartFailed);
        return false;
    }
    std::error_code ec;
    // Tested here so that a missing file or a directory gets its own message and not whatever the
    // office reports.
    if (!std::filesystem::is_regular_file(m_file, ec)) {
        Fail(kFileMissing);
        return false;
    }
    return Open({}, m_file);
}

namespace {

// Turns our row and column into UNO's order, column first and from 0: row 3, column 2 becomes
// getCellByPosition(1, 2). The exception for values below 1 is the one the office throws for
// values too large, so both end as kBeyondSheet. Call it only inside OFFICE_CALL, which catches
// it.
Reference<table::XCell> CellAt(const Reference<sheet::XSpreadsheet>& sheet, int row, int column) {
    if (row < 1 || column < 1)
        throw lang::IndexOutOfBoundsException();
    return sheet->getCellByPosition(column - 1, row - 1);
}

} // namespace

// Writes one value by its type. Text is handed to SetCellString before anything else, so the block
// below sees only empty, number and boolean.
bool CExcelAutomation::SetCell(int row, int column, const CellValue& value) {
    if (auto* text = std::get_if<std::u16string>(&value))
        return SetCellString(row, column, *text);
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    OFFICE_CALL({
        Reference<table::XCell> cell = CellAt(m_doc->sheet, row, column);
        if (std::holds_alternative<std::monostate>(value)) {
            // An empty text clears what the cell held before.
            Reference<text::XText>(cell, UNO_QUERY_THROW)->setString(OUString());
        } else if (auto* number = std::get_if<double>(&value)) {
            cell->setValue(*number);
        } else if (auto* flag = std::get_if<bool>(&value)) {
            // A boolean is stored as 1 or 0 with a logical number format. GetCell looks at that
            // format to give back a boolean and not a number, so value and format have to be set
            // together.
            cell->setValue(*flag ? 1.0 : 0.0);
            Reference<util::XNumberFormatsSupplier> supplier(m_doc->component, UNO_QUERY_THROW);
            Reference<util::XNumberFormatTypes> types(supplier->getNumberFormats(), UNO_QUERY_THROW);
            sal_Int32 key = types->getStandardFormat(util::NumberFormat::LOGICAL, lang::Locale());
            Reference<beans::XPropertySet>(cell, UNO_QUERY_THROW)->setPropertyValue("NumberFormat", Any(key));
        }
        return true;
    })
    return false;
}

// Passes the text through StoredStringText first, while SetCellText writes exactly what it is
// given. Use the latter for text that must not be converted.
bool CExcelAutomation::SetCellString(int row, int column, std::u16string_view text) {
    return SetCellText(row, column, StoredStringText(text));
}

bool CExcelAutomation::SetCellText(int row, int column, std::u16string_view text) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    OFFICE_CALL({
        // setString keeps the text as it is: it is never read as a number or a formula.
        Reference<text::XText>(CellAt(m_doc->sheet, row, column), UNO_QUERY_THROW)->setString(ToOUString(text));
        return true;
    })
    return false;
}

// Writes many texts with few calls to the office: cells that form rectangles are sent as one
// block. The list is taken by value because it is sorted here.
bool CExcelAutomation::SetCellTexts(std::vector<CellText> cells) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    // Checked before the first write, so one bad position means that no cell at all is changed.
    for (const CellText& cell : cells)
        if (cell.row < 1 || cell.column < 1) {
            Fail(kBeyondSheet);
            return false;
        }
    // In place order; of two writes to one cell the later stays.
    std::stable_sort(cells.begin(), cells.end(), [](const CellText& a, const CellText& b) {
        // By row, then column. The stable sort keeps two writes to the same cell in the order they
        // were given, which the step below depends on.
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // Pointers into `cells`, as are those in the blocks; the vector must not be changed or sorted
    // again from here on.
    std::vector<const CellText*> unique;
    for (const CellText& cell : cells) {
        // After sorting, equal positions stand next to each other, so comparing with the last
        // entry is enough. The later write takes the earlier one's place.
        if (!unique.empty() && unique.back()->row == cell.row && unique.back()->column == cell.column)
            unique.back() = &cell;
        else
            unique.push_back(&cell);
    }
    // Blocks: runs of neighbouring cells in a row, a run joining the block above it when it covers
    // the same columns in the next row.
    struct Block {
        int top, left, right;
        std::vector<std::vector<const CellText*>> rows;
    };
    std::vector<Block> blocks;
    std::vector<const CellText*> single;
    // Texts with a line break are kept out of the blocks and written one by one with setString at
    // the end. Such a cell also ends the run it stands in.
    const auto lineBreak = [](const CellText* c) { return c->text.find_first_of(u"\r\n") != std::u16string::npos; };
    for (std::size_t i = 0; i < unique.size();) {
        if (lineBreak(unique[i])) {
            single.push_back(unique[i++]);
            continue;
        }
        std::size_t end = i + 1;
        // Extends the run while the next cell is the right-hand neighbour. Columns 2, 3, 4 and 6
        // of one row give the runs 2-4 and 6-6.
        while (end < unique.size() && unique[end]->row == unique[i]->row &&
               unique[end]->column == unique[end - 1]->column + 1 && !lineBreak(unique[end]))
            ++end;
        std::vector<const CellText*> run(unique.begin() + static_cast<std::ptrdiff_t>(i),
                                         unique.begin() + static_cast<std::ptrdiff_t>(end));
        const int row = unique[i]->row;
        const int left = unique[i]->column;
        const int right = unique[end - 1]->column;
        // A block with top 5 and two rows covers rows 5 and 6, so a run in row 7 with the same
        // columns joins it. As the rows come in ascending order, a block only ever grows at its
        // lower end. A run that finds no such block starts a new one.
        auto above = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) {
            return b.left == left && b.right == right && b.top + static_cast<int>(b.rows.size()) == row;
        });
        if (above != blocks.end())
            above->rows.push_back(std::move(run));
        else
            blocks.push_back({row, left, right, {std::move(run)}});
        i = end;
    }
    OFFICE_CALL({
        for (const Block& block : blocks) {
            // setDataArray needs data of exactly the size of its range. That holds because each
            // run in a block spans the block's left to right column without a gap.
            Sequence<Sequence<Any>> data(static_cast<sal_Int32>(block.rows.size()));
            auto* out = data.getArray();
            for (std::size_t r = 0; r < block.rows.size(); ++r) {
                Sequence<Any> line(static_cast<sal_Int32>(block.rows[r].size()));
                auto* values = line.getArray();
                for (std::size_t c = 0; c < block.rows[r].size(); ++c)
                    values[c] <<= ToOUString(block.rows[r][c]->text);
                out[r] = line;
            }
            // The last row counted from 0: top 5 with three rows gives 5 - 1 + 3 - 1 = 6, which is
            // row 7 of the sheet.
            const sal_Int32 bottom = block.top - 1 + static_cast<sal_Int32>(block.rows.size()) - 1;
            Reference<table::XCellRange> range =
                m_doc->sheet->getCellRangeByPosition(block.left - 1, block.top - 1, block.right - 1, bottom);
            // Strings in the data array are stored as text and not parsed, the same as with
            // setString. Blocks already sent stay written if a later one fails.
            Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
        }
        for (const CellText* cell : single)
            Reference<text::XText>(CellAt(m_doc->sheet, cell->row, cell->column), UNO_QUERY_THROW)
                ->setString(ToOUString(cell->text));
        return true;
    })
    return false;
}

// Sets shrink-to-fit on the first list of cells and removes text wrapping from the second. The
// pairs are (row, column) from 1, and a cell may be in both lists.
bool CExcelAutomation::FitCells(const std::vector<std::pair<int, int>>& shrink,
                                const std::vector<std::pair<int, int>>& unwrap) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    if (shrink.empty() && unwrap.empty())
        return true;
    OFFICE_CALL({
        Reference<sheet::XCellRangeAddressable> addressable(m_doc->sheet, UNO_QUERY_THROW);
        const sal_Int16 sheetIndex = addressable->getRangeAddress().Sheet;
        Reference<lang::XMultiServiceFactory> factory(m_doc->component, UNO_QUERY_THROW);
        // Each set of cells as one collection: one property write for all of them.
        auto apply = [&](const std::vector<std::pair<int, int>>& cells, const char* property, bool value) {
            // An empty list would still cost the calls for a collection, so it is passed over.
            if (cells.empty())
                return;
            Sequence<table::CellRangeAddress> addresses(static_cast<sal_Int32>(cells.size()));
            auto* out = addresses.getArray();
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (cells[i].first < 1 || cells[i].second < 1)
                    throw lang::IndexOutOfBoundsException();
                // CellRangeAddress takes the column before the row, and each cell is a range of
                // its own: the pair (4, 2) becomes column 1, row 3 for both corners.
                out[i] = table::CellRangeAddress(sheetIndex, cells[i].second - 1, cells[i].first - 1,
                                                 cells[i].second - 1, cells[i].first - 1);
            }
            Reference<sheet::XSheetCellRangeContainer> ranges(
                factory->createInstance("com.sun.star.sheet.SheetCellRanges"), UNO_QUERY_THROW);
            ranges->addRangeAddresses(addresses, false);
            Reference<beans::XPropertySet>(ranges, UNO_QUERY_THROW)
                ->setPropertyValue(OUString::createFromAscii(property), Any(value));
        };
        apply(unwrap, "IsTextWrapped", false);
        apply(shrink, "ShrinkToFit", true);
        return true;
    })
    return false;
}

// Moves the row `beforeRow` and those under it down by `count`: with 5 and 2 the old row 5 becomes
// row 7. Positions a caller has remembered below that point have to be moved as well.
bool CExcelAutomation::InsertRows(int beforeRow, int count) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    // Nothing to insert is a success, but only with an open workbook, as the check above comes
    // first.
    if (count <= 0)
        return true;
    OFFICE_CALL({
        if (beforeRow < 1)
            throw lang::IndexOutOfBoundsException();
        Reference<table::XColumnRowRange> rows(m_doc->sheet, UNO_QUERY_THROW);
        rows->getRows()->insertByIndex(beforeRow - 1, count);
        return true;
    })
    return false;
}

// Writes a rectangle whose top left cell is (row, column). It is as wide as the longest row, and
// shorter rows are filled up with empty texts, so old contents in that area are overwritten too.
// Unlike SetCell it sends text unconverted and booleans as plain 1 or 0 without setting a logical
// format.
bool CExcelAutomation::SetRange(int row, int column, const std::vector<std::vector<CellValue>>& rows) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    if (rows.empty())
        return true;
    size_t width = 0;
    for (const auto& r : rows)
        width = std::max(width, r.size());
    if (width == 0)
        return true;
    OFFICE_CALL({
        if (row < 1 || column < 1)
            throw lang::IndexOutOfBoundsException();
        // Blocks of rows keep each message to the office moderate.
        constexpr size_t kBlock = 2000;
        for (size_t first = 0; first < rows.size(); first += kBlock) {
            // The last block takes what is left: 4500 rows go as 2000, 2000 and 500. An error in a
            // later block leaves the earlier ones written.
            size_t count = std::min(kBlock, rows.size() - first);
            Sequence<Sequence<Any>> data(static_cast<sal_Int32>(count));
            auto* out = data.getArray();
            for (size_t i = 0; i < count; ++i) {
                const auto& source = rows[first + i];
                Sequence<Any> line(static_cast<sal_Int32>(width));
                auto* cells = line.getArray();
                for (size_t c = 0; c < width; ++c) {
                    // Null stands for a column beyond the end of this row; it is treated like an
                    // empty value.
                    const CellValue* v = c < source.size() ? &source[c] : nullptr;
                    if (v == nullptr || std::holds_alternative<std::monostate>(*v))
                        cells[c] <<= OUString();
                    else if (auto* text = std::get_if<std::u16string>(v))
                        cells[c] <<= ToOUString(*text);
                    else if (auto* number = std::get_if<double>(v))
                        cells[c] <<= *number;
                    else
                        cells[c] <<= (std::get<bool>(*v) ? 1.0 : 0.0);
                }
                out[i] = line;
            }
            // The sheet row of this block from 0: for row 3 the second block starts at 3 - 1 +
            // 2000 = 2002, which is row 2003 of the sheet.
            sal_Int32 top = row - 1 + static_cast<sal_Int32>(first);
            Reference<table::XCellRange> range = m_doc->sheet->getCellRangeByPosition(
                column - 1, top, column - 1 + static_cast<sal_Int32>(width) - 1, top + static_cast<sal_Int32>(count) - 1);
            Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
        }
        return true;
    })
    return false;
}

// Reads a cell back as the type it was written with. Empty cells give an empty value, and so does
// a failure, so the result alone does not tell the two apart. Numbers are returned as booleans
// when their format is logical.
CellValue CExcelAutomation::GetCell(int row, int column) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return {};
    }
    OFFICE_CALL({
        Reference<table::XCell> cell = CellAt(m_doc->sheet, row, column);
        auto type = cell->getType();
        if (type == table::CellContentType_EMPTY)
            return CellValue{};
        bool number = type == table::CellContentType_VALUE;
        if (type == table::CellContentType_FORMULA) {
            // For a formula the cell type says nothing about the result, so the result type is
            // asked for. A result that is not a number is returned as the cell's text.
            sal_Int32 result = 0;
            Reference<beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("FormulaResultType2") >>= result;
            number = result == sheet::FormulaResult::VALUE;
        }
        if (!number)
            return CellValue{ToU16(Reference<text::XText>(cell, UNO_QUERY_THROW)->getString())};
        double value = cell->getValue();
        if (type == table::CellContentType_FORMULA) {
            // A workbook's boolean cells come in as the formulas TRUE() and FALSE().
            OUString formula = cell->getFormula();
            // Caught before the number format is looked at, so these cells are booleans whatever
            // their format is.
            if (formula == "=TRUE()" || formula == "=FALSE()")
                return CellValue{value != 0.0};
        }
        sal_Int32 key = 0;
        Reference<beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("NumberFormat") >>= key;
        Reference<util::XNumberFormatsSupplier> supplier(m_doc->component, UNO_QUERY_THROW);
        sal_Int16 formatType = 0;
        supplier->getNumberFormats()->getByKey(key)->getPropertyValue("Type") >>= formatType;
        if (formatType & util::NumberFormat::LOGICAL)
            return CellValue{value != 0.0};
        return CellValue{value};
    })
    return {};
}

std::u16string CExcelAutomation::GetCellText(int row, int column) {
    return CellValueText(GetCell(row, column));
}

// Fetches the rectangle around all wanted cells in one call and picks the cells out of it. `texts`
// gets one entry per cell in the order asked for, and has that size even after a failure, with
// empty texts.
bool CExcelAutomation::GetCellTexts(const std::vector<std::pair<int, int>>& cells,
                                    std::vector<std::u16string>& texts) {
    texts.assign(cells.size(), std::u16string());
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    if (cells.empty())
        return true;
    int top = cells[0].first, bottom = top, left = cells[0].second, right = left;
    for (const auto& [row, column] : cells) {
        if (row < 1 || column < 1) {
            Fail(kBeyondSheet);
            return false;
        }
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, column);
        right = std::max(right, column);
    }
    // Cells scattered over a large part of the sheet are read one by one rather than as one huge block.
    constexpr long long kMaxBlock = 100000;
    // Cells (1, 1) and (2000, 60) span 2000 * 60 = 120000 cells, more than the limit, so just the
    // two are read. The product is formed in long long because an int could overflow.
    if (static_cast<long long>(bottom - top + 1) * (right - left + 1) > kMaxBlock) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            texts[i] = GetCellText(cells[i].first, cells[i].second);
        return true;
    }
    OFFICE_CALL({
        Reference<table::XCellRange> range =
            m_doc->sheet->getCellRangeByPosition(left - 1, top - 1, right - 1, bottom - 1);
        const Sequence<Sequence<Any>> data = Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Place within the fetched rectangle, whose first cell is (top, left).
            const sal_Int32 r = cells[i].first - top;
            const sal_Int32 c = cells[i].second - left;
            if (r >= data.getLength() || c >= data[r].getLength())
                continue;
            const Any& value = data[r][c];
            OUString text;
            double number = 0;
            // Extraction from an Any succeeds only when the type fits, so the order of the two
            // tests does not matter. A value that is neither text nor number leaves the entry
            // empty.
            if (value >>= text)
                texts[i] = CellValueText(CellValue{ToU16(text)});
            else if (value >>= number)
                texts[i] = CellValueText(CellValue{number});
        }
        return true;
    })
    return false;
}

// The last used row and column, counted from 1. The office gives them from 0 and inclusive, hence
// the + 1. Both are 0 when the method fails.
bool CExcelAutomation::UsedArea(int& lastRow, int& lastColumn) {
    lastRow = lastColumn = 0;
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    OFFICE_CALL({
        Reference<sheet::XSheetCellCursor> cursor = m_doc->sheet->createCursor();
        Reference<sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
        table::CellRangeAddress end = Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        lastRow = end.EndRow + 1;
        lastColumn = end.EndColumn + 1;
        return true;
    })
    return false;
}

// Reads a rectangle, both corners included, in one call. On success `rows` has its full size, with
// empty texts for empty cells, so callers may index it without checks; after a refusal it is
// empty. With `wholeText` texts come as the office holds them, otherwise through CellValueText.
bool CExcelAutomation::GetRangeText(int row1, int column1, int row2, int column2,
                                    std::vector<std::vector<std::u16string>>& rows, bool wholeText) {
    rows.clear();
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    // The corners have to be in order here; MergeCells is the one that accepts them in any order.
    if (row1 < 1 || column1 < 1 || row2 < row1 || column2 < column1) {
        Fail(kBeyondSheet);
        return false;
    }
    OFFICE_CALL({
        Reference<table::XCellRange> range =
            m_doc->sheet->getCellRangeByPosition(column1 - 1, row1 - 1, column2 - 1, row2 - 1);
        const Sequence<Sequence<Any>> data = Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
        const std::size_t width = static_cast<std::size_t>(column2 - column1 + 1);
        rows.assign(static_cast<std::size_t>(row2 - row1 + 1), std::vector<std::u16string>(width));
        for (sal_Int32 r = 0; r < data.getLength() && static_cast<std::size_t>(r) < rows.size(); ++r) {
            const Sequence<Any>& line = data[r];
            std::vector<std::u16string>& out = rows[static_cast<std::size_t>(r)];
            for (sal_Int32 c = 0; c < line.getLength() && static_cast<std::size_t>(c) < width; ++c) {
                OUString text;
                double number = 0;
                // The data array knows only texts and numbers, so a cell with a logical format
                // arrives as 1 or 0, where GetCell would give a boolean.
                if (line[c] >>= text) {
                    if (!text.isEmpty())
                        out[static_cast<std::size_t>(c)] =
                            wholeText ? ToU16(text) : CellValueText(CellValue{ToU16(text)});
                } else if (line[c] >>= number) {
                    out[static_cast<std::size_t>(c)] = CellValueText(CellValue{number});
                }
            }
        }
        return true;
    })
    return false;
}

// Like GetCellText, except that a text goes through DecodeCellEntities and not through
// CellValueText. Other types are shown in the usual way.
std::u16string CExcelAutomation::GetCellTextDecoded(int row, int column) {
    CellValue value = GetCell(row, column);
    if (auto* text = std::get_if<std::u16string>(&value))
        return DecodeCellEntities(*text);
    return CellValueText(value);
}

// Converts the pixels to a count of characters and that to 1/100 mm, the office's unit: 10
// characters make 10 * 225 = 2250, or 22.5 mm. A column beyond the sheet is refused like one below
// 1.
bool CExcelAutomation::SetColumnWidth(int column, int pixels) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    OFFICE_CALL({
        if (column < 1)
            throw lang::IndexOutOfBoundsException();
        Reference<table::XColumnRowRange> columns(m_doc->sheet, UNO_QUERY_THROW);
        Reference<table::XTableColumns> all = columns->getColumns();
        if (column > all->getCount())
            throw lang::IndexOutOfBoundsException();
        Reference<beans::XPropertySet> props(all->getByIndex(column - 1), UNO_QUERY_THROW);
        props->setPropertyValue("Width", Any(sal_Int32(ColumnWidthCharacters(pixels) * kCharacterWidth)));
        return true;
    })
    return false;
}

// Any two opposite corners will do. (5, 3) and (2, 1) are put in order and shifted to columns 0 to
// 2 and rows 1 to 4, the form the office needs.
bool CExcelAutomation::MergeCells(int row1, int column1, int row2, int column2) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    OFFICE_CALL({
        if (std::min({row1, column1, row2, column2}) < 1)
            throw lang::IndexOutOfBoundsException();
        Reference<table::XCellRange> range = m_doc->sheet->getCellRangeByPosition(
            std::min(column1, column2) - 1, std::min(row1, row2) - 1, std::max(column1, column2) - 1,
            std::max(row1, row2) - 1);
        Reference<util::XMergeable>(range, UNO_QUERY_THROW)->merge(true);
        return true;
    })
    return false;
}

// Puts a picture with its top left corner on that of the cell. Width and height are in points, 72
// of which make 2540 units of 1/100 mm; a negative value keeps the picture's own size in that
// direction. The shape is added to the first draw page, which belongs to the first sheet, the one
// that the opening methods choose.
bool CExcelAutomation::AddPictureAt(const std::filesystem::path& picture, int row, int column, double width,
                                    double height) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(picture, ec)) {
        Fail(kFileMissing);
        return false;
    }
    OFFICE_CALL({
        Reference<table::XCell> cell = CellAt(m_doc->sheet, row, column);
        auto provider = graphic::GraphicProvider::create(m_office.Internals().remote);
        Sequence<beans::PropertyValue> source = Props(Property("URL", Any(FileUrl(std::filesystem::absolute(picture)))));
        Reference<graphic::XGraphic> image = provider->queryGraphic(source);
        if (!image.is()) {
            // The file exists but the office cannot read it as a picture. Nothing has been added
            // to the sheet at this point.
            Fail(u"无法读取图片。");
            return false;
        }
        Reference<lang::XMultiServiceFactory> factory(m_doc->component, UNO_QUERY_THROW);
        Reference<drawing::XShape> shape(factory->createInstance("com.sun.star.drawing.GraphicObjectShape"),
                                         UNO_QUERY_THROW);
        Reference<beans::XPropertySet> shapeProps(shape, UNO_QUERY_THROW);
        // The picture itself goes into the document (not a link to the file).
        shapeProps->setPropertyValue("Graphic", Any(image));
        Reference<drawing::XDrawPagesSupplier> pages(m_doc->component, UNO_QUERY_THROW);
        Reference<drawing::XDrawPage> page(pages->getDrawPages()->getByIndex(0), UNO_QUERY_THROW);
        page->add(shape);

        awt::Point position;
        Reference<beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("Position") >>= position;
        Reference<beans::XPropertySet> imageProps(image, UNO_QUERY_THROW);
        awt::Size own;
        imageProps->getPropertyValue("Size100thMM") >>= own;
        if (own.Width <= 0 || own.Height <= 0) {
            // A picture without a resolution (a BMP written without one): its pixels at 96 dpi.
            awt::Size pixels;
            imageProps->getPropertyValue("SizePixel") >>= pixels;
            // One inch is 2540 units, so 96 pixels give 2540. Multiplying before dividing keeps
            // the integer result exact to one unit: 300 pixels give 7937.
            own.Width = pixels.Width * 2540 / 96;
            own.Height = pixels.Height * 2540 / 96;
        }
        auto points = [](double pt) { return static_cast<sal_Int32>(pt * 2540.0 / 72.0 + 0.5); };
        awt::Size size(width < 0 ? own.Width : points(width), height < 0 ? own.Height : points(height));
        shape->setPosition(position);
        shape->setSize(size);
        m_doc->picture = shape;
        return true;
    })
    return false;
}

namespace {

// "from-to" of the office's page ranges; empty (all pages) when fromPage is 0.
OUString PageRange(int fromPage, int toPage) {
    if (fromPage <= 0)
        return {};
    // Pages 2 to 4 give "2-4". An end before the start, such as 0, leaves the range open: "2-"
    // runs to the last page.
    return OUString::number(fromPage) + "-" + (toPage >= fromPage ? OUString::number(toPage) : OUString());
}

// Unset, empty and "0" leave the viewer on; any other value switches it off.
bool ViewerSwitchedOff() {
    const char* value = std::getenv("ORVIK_NO_VIEWER");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

} // namespace

// Shows a file to the user. A function in the office settings takes precedence, even when the
// viewer is switched off by the environment. With the viewer off the result is still true, so
// callers carry on as if the file had been shown.
bool ShowDocument(OfficeService& office, const std::filesystem::path& file) {
    const auto& open = office.Settings().openDocument;
    if (open)
        return open(file);
    if (ViewerSwitchedOff())
        return true;
    return OpenWithDesktopViewer(file);
}

// Prints on the default printer, or with `preview` writes a PDF and shows that instead. The number
// of copies has no effect on a preview.
bool CExcelAutomation::PrintOut(int fromPage, int toPage, int copies, bool preview) {
    if (!preview)
        return PrintOn({}, fromPage, toPage, copies);
    std::filesystem::path pdf = m_file;
    // Beside the workbook under the same name: "bill.xls" gives "bill.pdf". ExportPdf replaces an
    // older file of that name without a question.
    pdf.replace_extension(".pdf");
    if (!ExportPdf(fromPage, toPage, pdf))
        return false;
    // Remembered before the viewer is tried, so the path is known even when showing it fails.
    m_previewFile = pdf;
    if (!ShowDocument(m_office, pdf)) {
        Fail(u"无法打开打印预览。");
        return false;
    }
    return true;
}

// Writes the chosen pages of the workbook, with its unsaved edits, as a PDF. The document stays
// open and m_file is not touched.
bool CExcelAutomation::ExportPdf(int fromPage, int toPage, const std::filesystem::path& pdf) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    std::filesystem::path target = std::filesystem::absolute(pdf);
    std::error_code ec;
    // An old PDF is removed first; otherwise it could pass the check after the export although
    // nothing new was written. A file that does not exist is no error for remove().
    std::filesystem::remove(target, ec);
    if (ec) {
        Fail(kReplaceFailed);
        return false;
    }
    OUString pages = PageRange(fromPage, toPage);
    OFFICE_CALL({
        // Lossless pictures at their own resolution: a resampled or JPEG-compressed barcode may not scan.
        std::vector<beans::PropertyValue> data{Property("UseLosslessCompression", Any(true)),
                                               Property("ReduceImageResolution", Any(false))};
        if (!pages.isEmpty())
            data.push_back(Property("PageRange", Any(pages)));
        Sequence<beans::PropertyValue> filterData(data.data(), static_cast<sal_Int32>(data.size()));
        Sequence<beans::PropertyValue> args = Props(Property("FilterName", Any(OUString("calc_pdf_Export"))),
                                            Property("FilterData", Any(filterData)));
        Reference<frame::XStorable>(m_doc->component, UNO_QUERY_THROW)->storeToURL(FileUrl(target), args);
        if (!std::filesystem::is_regular_file(target, ec) || std::filesystem::file_size(target, ec) == 0) {
            // The export is judged by the file and not only by the absence of an exception: a
            // missing or empty PDF counts as failed.
            Fail(u"打印预览文件未能写出。");
            return false;
        }
        return true;
    })
    return false;
}

// Prints on the named printer, or on the office's current one when the name is empty. The order
// matters: printer and orientation are set first, then the listener is added, and only then is the
// job started, so that no event of the job is missed. The number of copies is limited to 1 to 999,
// so 0 prints one.
bool CExcelAutomation::PrintOn(const std::string& printer, int fromPage, int toPage, int copies) {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    OUString pages = PageRange(fromPage, toPage);
    OFFICE_CALL({
        Reference<view::XPrintable> printable(m_doc->component, UNO_QUERY_THROW);
        // The office takes the paper size from the sheet's page style but not its orientation: without
        // it a landscape waybill goes out on portrait paper with its right half cut off.
        bool landscape = false;
        OUString styleName;
        Reference<beans::XPropertySet>(m_doc->sheet, UNO_QUERY_THROW)->getPropertyValue("PageStyle") >>= styleName;
        Reference<style::XStyleFamiliesSupplier> families(m_doc->component, UNO_QUERY_THROW);
        Reference<container::XNameAccess> pageStyles(families->getStyleFamilies()->getByName("PageStyles"),
                                                     UNO_QUERY_THROW);
        Reference<beans::XPropertySet>(pageStyles->getByName(styleName), UNO_QUERY_THROW)->getPropertyValue("IsLandscape") >>=
            landscape;
        std::vector<beans::PropertyValue> chosen{
            Property("PaperOrientation",
                     Any(landscape ? view::PaperOrientation_LANDSCAPE : view::PaperOrientation_PORTRAIT))};
        OUString name = ToOUString(CodePage::Utf8ToUtf16(printer));
        if (!printer.empty())
            chosen.push_back(Property("Name", Any(name)));
        printable->setPrinter(Sequence<beans::PropertyValue>(chosen.data(), static_cast<sal_Int32>(chosen.size())));
        if (!printer.empty()) {
            // The office keeps its default printer when it does not know the name; that would print
            // somewhere the operator did not choose.
            OUString current;
            // The name is read back from the office, because setPrinter does not report an unknown
            // one. Nothing has been printed yet when this refuses.
            for (const auto& p : printable->getPrinter())
                if (p.Name == "Name")
                    p.Value >>= current;
            if (current != name) {
                Fail(u"找不到打印机: " + CodePage::Utf8ToUtf16(printer));
                return false;
            }
        }
        rtl::Reference<PrintWatch> watch(new PrintWatch);
        Reference<view::XPrintJobBroadcaster> broadcaster(m_doc->component, UNO_QUERY_THROW);
        broadcaster->addPrintJobListener(watch.get());
        std::vector<beans::PropertyValue> options{Property("CopyCount", Any(sal_Int16(std::clamp(copies, 1, 999)))),
                                                  Property("Wait", Any(true))};
        if (!pages.isEmpty())
            options.push_back(Property("Pages", Any(pages)));
        PrintWatch::Outcome outcome = PrintWatch::Outcome::NoAnswer;
        try {
            printable->print(Sequence<beans::PropertyValue>(options.data(), static_cast<sal_Int32>(options.size())));
            // The office lock is held during this wait, so other office calls stand still until
            // the job ends or the timeout passes. PrintWatch has its own mutex and must never need
            // the office lock, or its event could not get through.
            outcome = watch->Wait(m_office.Settings().printTimeout);
        } catch (...) {
            // The listener is taken off on both ways out, or the document would keep it and report
            // later jobs to it as well.
            broadcaster->removePrintJobListener(watch.get());
            throw;
        }
        broadcaster->removePrintJobListener(watch.get());
        switch (outcome) {
        // Only this outcome is a success; the others set their own message and fall to the `return
        // false` below.
        case PrintWatch::Outcome::Spooled: return true;
        case PrintWatch::Outcome::Refused: Fail(u"打印失败: 打印服务没有接受打印任务，请检查打印服务(CUPS)是否运行。"); break;
        case PrintWatch::Outcome::NoAnswer: Fail(u"打印失败: 打印服务没有回应。"); break;
        case PrintWatch::Outcome::Failed: Fail(u"打印失败。"); break;
        }
        return false;
    })
    return false;
}

// Saves the workbook to m_file and closes it. When saving fails the document stays open with its
// edits, so the caller can try again or give up with Close.
bool CExcelAutomation::SaveAndClose() {
    if (!IsOpen()) {
        Fail(kNothingOpen);
        return false;
    }
    // Written under a temporary name beside the file and renamed over it: the file is either the old or
    // the complete new workbook.
    std::random_device random;
    // "bill.xls" is written as ".bill.xls.saving-" and a number. It has to be in the same
    // directory, since a rename replaces a file in one step only within one file system. The
    // random number keeps two savings at the same time apart.
    std::filesystem::path temp = m_file.parent_path() / ("." + m_file.filename().string() + ".saving-" + std::to_string(random()));
    OFFICE_CALL({
        OUString filter = m_doc->filterName.isEmpty() ? FilterForFile(m_file) : m_doc->filterName;
        Sequence<beans::PropertyValue> args = Props(Property("FilterName", Any(filter)), Property("Overwrite", Any(true)));
        Reference<frame::XStorable>(m_doc->component, UNO_QUERY_THROW)->storeToURL(FileUrl(temp), args);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(temp, ec) || std::filesystem::file_size(temp, ec) == 0) {
            // The old workbook is still untouched here; only the unusable temporary file is taken
            // away.
            std::filesystem::remove(temp, ec);
            Fail(u"文件保存失败。");
            return false;
        }
        std::filesystem::rename(temp, m_file, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            Fail(u"文件保存失败。");
            return false;
        }
        CloseComponent(m_doc->component);
        m_doc.reset();
        m_closed = true;
        return true;
    })
    std::error_code ec;
    // Reached after an exception, which may have left a partly written temporary file. When there
    // is none, remove() does nothing.
    std::filesystem::remove(temp, ec);
    return false;
}

// Closes the workbook without saving. The destructor calls it too, so a caller needs it only to
// let go of the document earlier.
void CExcelAutomation::Close() {
    if (++m_closeCount > 1)
        return;
    // Nothing was opened, or SaveAndClose has already closed the document and cleared m_doc; the
    // office lock is then not needed.
    if (!m_doc)
        return;
    std::lock_guard officeLock(m_office.Internals().mutex);
    // Written out instead of using OFFICE_CALL because nothing may escape into the destructor and
    // an error here is of no use to the caller; m_errorText keeps what it had.
    try {
        if (!m_closed)
            CloseComponent(m_doc->component);
    } catch (...) {
        // The office may have gone; the document went with it.
    }
    m_doc.reset();
    m_closed = true;
}

} // namespace orvik
