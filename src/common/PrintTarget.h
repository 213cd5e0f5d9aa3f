#pragma once
// CPrintRun: where the pages of one print run go. A run (a sheet of labels, a batch of waybills) prints
// many workbooks one after another; each Print hands over page 1 of the open workbook.
//   - printer mode: each Print goes to the named printer (empty name: the default printer);
//   - PDF mode (no printer at hand, the demo, the tests): each copy becomes a numbered one-page PDF in
//     the run's own folder, and Finish joins them in order into one file beside that folder (pdfunite,
//     a hundred parts at a time, so that a run of any length keeps few files open) and opens it once.
//     The folder goes whatever way the run ends.
// Either way the pages come out exactly as a printer would get them, in the order of the Print calls.
// A run is driven by one thread at a time (the worker of that run); its state is guarded, so reading the
// result from another thread is safe. Every failure is a false result with its reason in ErrorText.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class CExcelAutomation;
class OfficeService;

struct PrintTargetSettings {
    std::string printer;  // UTF-8 name; empty: the default printer
    bool pdf = false;     // pages to one PDF opened in the viewer instead of a printer
};

class CPrintRun {
public:
    // In PDF mode the run's folder is made at once, as a new folder under `workFolder` (created when
    // missing); a failure there is reported by the first Print.
    CPrintRun(OfficeService& office, PrintTargetSettings settings, const std::filesystem::path& workFolder);
    ~CPrintRun();
    CPrintRun(const CPrintRun&) = delete;
    CPrintRun& operator=(const CPrintRun&) = delete;

    bool ToPdf() const { return m_settings.pdf; }

    // Prints pages 1 to `lastPage` (0: every page) of the workbook open in `xl` `copies` times (below 1
    // counts as 1). Labels and waybills print their first page; an invoice grows by pages with its goods.
    bool Print(CExcelAutomation& xl, int copies, int lastPage = 1);

    // Ends the run. PDF mode: joins the pages printed so far into one file, opens it in the viewer
    // (ShowDocument) and leaves its path in Output(); a run without pages shows nothing and succeeds.
    // A file no viewer opened is still a success (Shown() tells). Printer mode: nothing is left to do.
    // Only the first call acts; later ones repeat its result.
    bool Finish();

    // The joined PDF of a finished run in PDF mode; empty otherwise.
    std::filesystem::path Output() const;
    // Whether a viewer took the joined PDF.
    bool Shown() const;
    // The run's folder (PDF mode); empty when it could not be made. Gone once the run finished.
    std::filesystem::path Folder() const;
    // Sheets handed over so far (each copy counts; an invoice of several pages is one).
    int Pages() const;
    std::u16string ErrorText() const;

private:
    bool Fail(std::u16string text);  // under m_mutex
    void RemoveFolder();             // under m_mutex

    OfficeService& m_office;
    const PrintTargetSettings m_settings;
    mutable std::mutex m_mutex;
    std::filesystem::path m_folder;
    std::vector<std::filesystem::path> m_parts;
    std::filesystem::path m_output;
    std::u16string m_error;
    int m_pages = 0;
    bool m_shown = false;
    bool m_finished = false;
    bool m_finishResult = false;
};

// Joins the PDF files in order into `output` (replaced) with pdfunite, at most `perCall` files at a time
// (the tool keeps every input open): larger lists are joined in stages beside `output`, and the stages
// removed. False with the tool's message in `error` when it fails; the parts stay as they were.
bool JoinPdfFiles(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& output,
                  std::u16string& error, std::size_t perCall = 100);

} // namespace orvik
