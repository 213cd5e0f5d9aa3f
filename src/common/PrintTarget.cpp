/*
 * Sends the workbooks of one print run to a printer, or collects them as PDF parts that are joined
 * at the end. In PDF mode the constructor makes a private folder, Print adds numbered parts to it
 * and Finish has JoinPdfFiles merge them beside the folder before removing it. JoinPdfFiles runs
 * pdfunite through JoinOnce and RunTool, which hand the tool's error text back up to ErrorText.
 * The public calls of a run share m_mutex, so a reader waits while a Print or Finish is under way.
 */
#include "common/PrintTarget.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>

#include "common/ExcelAutomation.h"
#include "platform/CodePage.h"

extern char** environ;

namespace orvik {

namespace {

std::u16string Utf16(const std::string& text) {
    return CodePage::Utf8ToUtf16(text);
}

// Runs the program (looked up on PATH) with the arguments; false with its error output (or why it could
// not run) in `error` when it does not end with status 0.
bool RunTool(const std::vector<std::string>& args, std::string& error) {
    // Both ends close on exec, so the child keeps only the copy that adddup2 makes as its standard
    // error; dup2 clears the flag on that copy.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // argv needs writable char pointers, so it points into these copies; they must stay unchanged
    // until the spawn returns.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawnp returns the error number itself and does not report it through errno. The
    // parent's write end is already closed here, because the read loop below would otherwise never
    // see the end of the pipe.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        error = args[0] + ": " + std::strerror(spawned);
        return false;
    }
    std::string output;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            // Output beyond the limit is still read but dropped, so a talkative tool cannot block
            // on a full pipe. With 512-byte reads the text ends at 4607 bytes at most (4095 +
            // 512).
            if (output.size() < 4096)
                output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Collects the child so that no zombie is left, and repeats the wait when a signal interrupts
    // it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    error = args[0] + (output.empty() ? std::string(" failed") : ": " + output);
    return false;
}

} // namespace

namespace {

bool JoinOnce(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& output,
              std::u16string& error) {
    std::error_code ec;
    // An old file at this path must go first, or the check after the run could take it for a new
    // result.
    std::filesystem::remove(output, ec);
    std::vector<std::string> args{"pdfunite"};
    for (const auto& part : parts)
        args.push_back(part.string());
    args.push_back(output.string());
    std::string message;
    if (!RunTool(args, message)) {
        std::filesystem::remove(output, ec);
        error = u"打印页合并失败: " + Utf16(message);
        return false;
    }
    // Exit status 0 is not taken as proof: a missing or empty output file also counts as a
    // failure.
    if (!std::filesystem::is_regular_file(output, ec) || std::filesystem::file_size(output, ec) == 0) {
        error = u"打印页合并失败: " + Utf16(output.string());
        return false;
    }
    return true;
}

} // namespace

bool JoinPdfFiles(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& output,
                  std::u16string& error, std::size_t perCall) {
    if (parts.empty()) {
        error = u"没有可合并的打印页。";
        return false;
    }
    // Groups of one would never shorten the list, and the recursion below would not end; with at
    // least two, each stage has fewer files than the one before.
    perCall = std::max<std::size_t>(perCall, 2);
    if (parts.size() <= perCall)
        return JoinOnce(parts, output, error);
    // Stage by stage: each group of parts into one file, then the groups' files the same way.
    std::vector<std::filesystem::path> stages;
    std::error_code ec;
    auto removeStages = [&stages, &ec] {
        for (const auto& stage : stages)
            std::filesystem::remove(stage, ec);
    };
    // For example, 250 parts with perCall 100 give groups of 100, 100 and 50, thus three stage
    // files, which the recursive call joins in one go. Groups are cut in list order, which keeps
    // the page order.
    for (std::size_t begin = 0; begin < parts.size(); begin += perCall) {
        const std::size_t end = std::min(parts.size(), begin + perCall);
        std::filesystem::path stage = output;
        stage += ".stage-" + std::to_string(stages.size());
        stages.push_back(stage);
        std::vector<std::filesystem::path> group(parts.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 parts.begin() + static_cast<std::ptrdiff_t>(end));
        if (!JoinOnce(group, stage, error)) {
            removeStages();
            return false;
        }
    }
    // The recursive call gets a name of its own, so its stage files (".stages.stage-0") cannot
    // collide with those of this level. The rename then puts the finished file in place; both
    // names lie in the same folder.
    std::filesystem::path joined = output;
    joined += ".stages";
    const bool done = JoinPdfFiles(stages, joined, error, perCall);
    removeStages();
    if (!done)
        return false;
    std::filesystem::rename(joined, output, ec);
    if (ec) {
        std::filesystem::remove(joined, ec);
        error = u"打印页合并失败: " + Utf16(output.string());
        return false;
    }
    return true;
}

CPrintRun::CPrintRun(OfficeService& office, PrintTargetSettings settings, const std::filesystem::path& workFolder)
    : m_office(office), m_settings(std::move(settings)) {
    if (!m_settings.pdf)
        return;
    std::error_code ec;
    std::filesystem::create_directories(workFolder, ec);
    const std::filesystem::path folder = std::filesystem::absolute(workFolder, ec);
    // The joined files of earlier runs stay for their viewer; after a day nobody is looking at them.
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Matches only names that Finish produces, the folder's "PRINT_" name plus ".pdf"; folders
        // of other runs are left alone.
        if (name.rfind("PRINT_", 0) == 0 && entry.path().extension() == ".pdf" && entry.is_regular_file(ec) &&
            entry.last_write_time(ec) < dayAgo)
            std::filesystem::remove(entry.path(), ec);
    }
    std::string pattern = (folder / "PRINT_XXXXXX").string();
    // mkdtemp replaces the six X in place, so afterwards `pattern` holds the real folder name. On
    // failure m_folder stays empty, which Print and Finish take as the sign that the run has no
    // folder.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_folder = pattern;
    else
        m_error = u"无法建立打印文件夹: " + Utf16(pattern);
}

// A run destroyed without Finish loses its parts: they are deleted unjoined.
CPrintRun::~CPrintRun() {
    std::lock_guard lock(m_mutex);
    RemoveFolder();
}

void CPrintRun::RemoveFolder() {
    if (m_folder.empty())
        return;
    std::error_code ec;
    // m_folder keeps its path after the removal, so the destructor comes here again after Finish;
    // remove_all on a missing path is no error.
    std::filesystem::remove_all(m_folder, ec);
    m_parts.clear();
}

// Returns false so that a caller can set the reason and leave in one statement. It must not lock
// m_mutex itself: the caller holds it and the mutex is not recursive.
bool CPrintRun::Fail(std::u16string text) {
    m_error = std::move(text);
    return false;
}

bool CPrintRun::Print(CExcelAutomation& xl, int copies, int lastPage) {
    // A lastPage of 0 makes the range 0 to 0, which stands for every page; any other value starts
    // at page 1.
    const int fromPage = lastPage == 0 ? 0 : 1;
    std::lock_guard lock(m_mutex);
    copies = std::max(copies, 1);
    if (m_finished)
        return Fail(u"打印已经结束。");
    if (!m_settings.pdf) {
        if (!xl.PrintOn(m_settings.printer, fromPage, lastPage, copies))
            return Fail(xl.GetErrorText());
        m_pages += copies;
        return true;
    }
    if (m_folder.empty())
        return false;  // the folder's failure is already the error text
    auto partName = [this](int number) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%05d.pdf", number);
        return m_folder / name;
    };
    // The office renders the page once; the further copies are the same bytes.
    std::filesystem::path first = partName(m_pages + 1);
    if (!xl.ExportPdf(fromPage, lastPage, first))
        return Fail(xl.GetErrorText());
    std::vector<std::filesystem::path> written{first};
    for (int copy = 2; copy <= copies; ++copy) {
        std::filesystem::path part = partName(m_pages + copy);
        std::error_code ec;
        // m_pages grows only on success, so a Print after a failed one uses the same numbers
        // again; overwriting lets it replace what was left there.
        if (!std::filesystem::copy_file(first, part, std::filesystem::copy_options::overwrite_existing, ec)) {
            for (const auto& done : written)
                std::filesystem::remove(done, ec);
            return Fail(u"打印文件未能写出: " + Utf16(part.string()));
        }
        written.push_back(part);
    }
    // The parts join the list only once every copy is written, so a failed Print adds nothing to
    // the joined file.
    m_parts.insert(m_parts.end(), written.begin(), written.end());
    m_pages += copies;
    return true;
}

bool CPrintRun::Finish() {
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return m_finishResult;
    // Set before the work, so a failed join is final too: later calls return the stored false and
    // do not try again.
    m_finished = true;
    if (!m_settings.pdf || m_parts.empty()) {
        // PDF mode without parts succeeds only if the folder could be made; otherwise the
        // constructor's error stands and the run fails.
        m_finishResult = !m_settings.pdf || !m_folder.empty();
        RemoveFolder();
        return m_finishResult;
    }
    // Beside the folder, which goes now: the viewer reads the file after the run.
    std::filesystem::path joined = m_folder;
    joined += ".pdf";
    // The join must come before RemoveFolder, which deletes the parts and clears m_parts.
    const bool joinedAll = JoinPdfFiles(m_parts, joined, m_error);
    RemoveFolder();
    if (!joinedAll)
        return m_finishResult = false;
    m_output = joined;
    // The viewer's answer is only recorded in m_shown and does not change the result.
    m_shown = ShowDocument(m_office, joined);
    return m_finishResult = true;
}

bool CPrintRun::Shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

std::filesystem::path CPrintRun::Output() const {
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::filesystem::path CPrintRun::Folder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

int CPrintRun::Pages() const {
    std::lock_guard lock(m_mutex);
    return m_pages;
}

std::u16string CPrintRun::ErrorText() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace orvik
