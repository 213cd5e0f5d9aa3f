#pragma once
// A CUPS spooler of a test's own: cupsd with its whole configuration, spool,
// cache, state and logs under one folder, reachable only through a Unix domain
// socket there (no network port, no browsing), with one cups-pdf queue whose
// PDFs land in the folder's "out". The machine's own CUPS configuration is
// neither used nor touched, except for one file cups-pdf insists on: it reads
// a queue's settings from /etc/cups/cups-pdf-<key>.conf (the key being what
// follows "cups-pdf:/" in the queue's device URI), so that file is written by
// Start and removed by the destructor.
//
// cupsd must run as root: cups-pdf is a root-only backend (mode 0700), and
// cupsd runs it as root only when it is root itself. Start says so otherwise.
//
// Clients find the spooler through CUPS_SERVER=<Socket()>, or -h <Socket()>
// for the command-line tools. A program that lists printers once at start
// (LibreOffice does) must see CUPS_SERVER before it starts.
//
//     PrivateCups cups(dir.path() / "cups");
//     std::string why;
//     if (!cups.Start(why))
//         GTEST_SKIP() << why;
//     ::setenv("CUPS_SERVER", cups.Socket().c_str(), 1);
//     ... print to cups.Queue() ...
//     auto pdfs = cups.WaitForPdfs(1, std::chrono::seconds(60));
//
// cupsd is killed by the kernel when the thread that started it ends, so a
// test that dies never leaves it running; start it from the test's own thread.
// Stop ends it (the "spooler down" case) and Start brings it back with the
// same queue.
//
// The PDFs are named job_<id>-<job title>.pdf (cups-pdf's cleaning of the
// title: characters other than letters, digits, '-', '+', '.' become '_', a
// short extension is cut, 64 characters at most). Ghostscript's automatic page
// rotation is off, so each page is as the print stream described it: a
// landscape page on A5 comes out as an A5 portrait page with its content
// turned, as a printer would print it. Their text cannot be extracted (CUPS
// turns the job into PostScript for cups-pdf); SubmittedDocument is the file
// the client sent, with its own page sizes and text.
//
// The queue offers the paper sizes of cups-pdf's PPD. A program picks a
// printer's paper by its size, so a label size the PPD does not list prints on
// A4; the sizes a test needs are added with `extraPapers`.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvik::test {

class PrivateCups {
public:
    struct Paper {
        double widthMm = 0;
        double heightMm = 0;
    };

    explicit PrivateCups(std::filesystem::path folder, std::vector<Paper> extraPapers = {})
        : m_folder(std::move(folder)), m_extraPapers(std::move(extraPapers)) {
        static std::atomic<int> counter{0};
        const std::string pid = std::to_string(::getpid());
        m_queue = std::string(kQueuePrefix) + pid + "-" + std::to_string(++counter);
        RemoveStaleQueueFiles();
    }
    ~PrivateCups() {
        Stop();
        if (!m_queueFile.empty()) {
            std::error_code ec;
            std::filesystem::remove(m_queueFile, ec);
        }
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts cupsd and sets up the queue as the default destination; true when
    // the spooler answers on Socket() and has the queue. `why` says what failed.
    bool Start(std::string& why) {
        if (Running())
            return true;
        if (::geteuid() != 0) {
            why = "the private CUPS spooler needs root (cups-pdf only runs as root)";
            return false;
        }
        const std::string cupsd = FindTool({"/usr/sbin/cupsd", "/usr/bin/cupsd"});
        const std::string lpadmin = FindTool({"/usr/sbin/lpadmin", "/usr/bin/lpadmin"});
        // The PPD without options: with them, its defaults would override the
        // queue's settings file below.
        const std::string stockPpd = FindTool({"/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd",
                                               "/usr/share/cups/model/CUPS-PDF_noopt.ppd"});
        if (cupsd.empty() || lpadmin.empty()) {
            why = "cupsd or lpadmin is not installed (cups-daemon, cups-client)";
            return false;
        }
        if (stockPpd.empty() || !std::filesystem::exists(kBackend)) {
            why = "cups-pdf is not installed (printer-driver-cups-pdf)";
            return false;
        }
        if (Socket().size() >= sizeof(sockaddr_un{}.sun_path)) {
            why = "the folder's path is too long for a Unix socket: " + Socket();
            return false;
        }
        if (!WriteConfiguration(why))
            return false;
        const std::string ppd = (m_folder / "queue.ppd").string();
        if (!WritePpd(stockPpd, ppd, why))
            return false;

        std::error_code ec;
        std::filesystem::remove(Socket(), ec); // left by a cupsd that was killed
        const std::string conf = (m_folder / "conf" / "cupsd.conf").string();
        const std::string files = (m_folder / "conf" / "cups-files.conf").string();
        const std::string log = (m_folder / "log" / "cupsd.out").string();
        std::vector<std::string> args = {cupsd, "-f", "-c", conf, "-s", files};
        std::vector<char*> argv = Argv(args);
        const pid_t parent = ::getpid();
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec; dup2 clears CLOEXEC.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127); // the parent died before the death signal was armed
            if (null >= 0)
                ::dup2(null, 0);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (out >= 0)
            ::close(out);
        if (null >= 0)
            ::close(null);
        if (m_pid < 0) {
            m_pid = 0;
            why = std::string("cannot start cupsd: ") + std::strerror(errno);
            return false;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!Answers()) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                // Errors in the configuration only reach syslog; the test run tells them.
                std::string check;
                RunTool({cupsd, "-t", "-c", conf, "-s", files}, check);
                why = "cupsd ended at start (" + Status(status) + "):\n" + check + "\n" + Tail(log) +
                      Tail(m_folder / "log" / "error_log");
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                why = "cupsd did not answer on " + Socket() + " within 15 s:\n" + Tail(m_folder / "log" / "error_log");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }

        std::string output;
        if (!RunTool({lpadmin, "-h", Socket(), "-p", m_queue, "-E", "-v", std::string(kScheme) + m_queue, "-P", ppd},
                     output) ||
            !RunTool({lpadmin, "-h", Socket(), "-d", m_queue}, output)) {
            Stop();
            why = "cannot set up the cups-pdf queue: " + output;
            return false;
        }
        return true;
    }

    // Ends cupsd (SIGTERM, then SIGKILL when it is still there after 10 s) and
    // waits for it; printing fails from then on, until the next Start.
    void Stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid || (done < 0 && errno != EINTR))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = 0;
        // A killed cupsd leaves its socket; without it clients fail at once.
        std::error_code ec;
        std::filesystem::remove(Socket(), ec);
    }

    bool Running() const { return m_pid > 0; }

    std::string Socket() const { return (m_folder / "cups.sock").string(); }
    std::string Queue() const { return m_queue; }
    std::filesystem::path OutputFolder() const { return m_folder / "out"; }
    // cupsd's error_log, cups-pdf's log and cupsd's own output, for a failure's message.
    std::filesystem::path LogFolder() const { return m_folder / "log"; }

    // The document the client submitted for the job that made `pdf` (one of
    // WaitForPdfs' files), as it arrived: for a program printing through CUPS
    // a PDF with the pages it laid out. Empty when there is none.
    std::filesystem::path SubmittedDocument(const std::filesystem::path& pdf) const {
        const unsigned long job = JobNumber(pdf);
        if (job == 0)
            return {};
        char name[32];
        std::snprintf(name, sizeof name, "d%05lu-001", job);
        std::filesystem::path file = m_folder / "spool" / name;
        std::error_code ec;
        return std::filesystem::is_regular_file(file, ec) ? file : std::filesystem::path();
    }

    // The finished PDFs in OutputFolder() in job order, once there are `count`
    // of them; fewer (those finished so far) when `timeout` passed first.
    // Ghostscript writes a PDF in place, so a file counts when it ends with
    // %%EOF and its size stood still between two looks.
    std::vector<std::filesystem::path> WaitForPdfs(std::size_t count, std::chrono::seconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::map<std::filesystem::path, std::uintmax_t> lastSize;
        std::vector<std::filesystem::path> finished;
        for (;;) {
            finished.clear();
            std::map<std::filesystem::path, std::uintmax_t> sizes;
            std::error_code ec;
            for (std::filesystem::directory_iterator it(OutputFolder(), ec), end; !ec && it != end; it.increment(ec)) {
                const auto& path = it->path();
                if (path.extension() != ".pdf")
                    continue;
                std::error_code sizeError;
                const auto size = std::filesystem::file_size(path, sizeError);
                if (sizeError)
                    continue;
                sizes[path] = size;
                auto before = lastSize.find(path);
                if (before != lastSize.end() && before->second == size && EndsWithEof(path))
                    finished.push_back(path);
            }
            lastSize = std::move(sizes);
            if (finished.size() >= count || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::sort(finished.begin(), finished.end(), [](const auto& a, const auto& b) {
            return std::make_pair(JobNumber(a), a.filename()) < std::make_pair(JobNumber(b), b.filename());
        });
        return finished;
    }

private:
    static constexpr const char* kQueuePrefix = "orvik-pdf-";
    static constexpr const char* kScheme = "cups-pdf:/";
    static constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
    static constexpr const char* kCupsPdfConfigFolder = "/etc/cups";

    static std::vector<char*> Argv(std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return argv;
    }

    static std::string FindTool(std::initializer_list<const char*> candidates) {
        for (const char* c : candidates)
            if (::access(c, R_OK) == 0)
                return c;
        return {};
    }

    static std::string Status(int status) {
        if (WIFEXITED(status))
            return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return "signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    static std::string Tail(const std::filesystem::path& file, std::size_t bytes = 3000) {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (!in)
            return {};
        const std::streamoff size = in.tellg();
        const auto want = static_cast<std::streamoff>(bytes);
        const std::streamoff from = size > want ? size - want : 0;
        in.seekg(from);
        std::string text(static_cast<std::size_t>(size - from), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    }

    static bool EndsWithEof(const std::filesystem::path& file) {
        std::string tail = Tail(file, 32);
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
            tail.pop_back();
        return tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "%%EOF") == 0;
    }

    static unsigned long JobNumber(const std::filesystem::path& pdf) {
        const std::string name = pdf.filename().string();
        if (name.rfind("job_", 0) != 0)
            return 0;
        return std::strtoul(name.c_str() + 4, nullptr, 10);
    }

    // Whether cupsd accepts connections on the socket yet.
    bool Answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = Socket();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    // Runs a tool without a shell, its output (stdout and stderr) into `output`;
    // true when it exited with 0 within 30 s.
    static bool RunTool(std::vector<std::string> args, std::string& output) {
        std::vector<char*> argv = Argv(args);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            output = "cannot make a pipe";
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        if (pid < 0) {
            ::close(pipeFds[0]);
            output = "cannot start " + args[0];
            return false;
        }
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        output.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        bool ended = false;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n > 0) {
                output.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (ended)
                break; // what it wrote before it ended has been read
            if (::waitpid(pid, &status, WNOHANG) == pid)
                ended = true;
            if (!ended && std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                ::close(pipeFds[0]);
                output = args[0] + " did not end within 30 s: " + output;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(pipeFds[0]);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        output = args[0] + " failed (" + Status(status) + "): " + output;
        return false;
    }

    static bool WriteFile(const std::filesystem::path& file, const std::string& text, std::string& why) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            why = "cannot write " + file.string();
            return false;
        }
        return true;
    }

    bool WriteConfiguration(std::string& why) {
        namespace fs = std::filesystem;
        const fs::path& d = m_folder;
        std::error_code ec;
        for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log", "out", "cups-pdf"}) {
            fs::create_directories(d / sub, ec);
            if (ec) {
                why = "cannot make " + (d / sub).string() + ": " + ec.message();
                return false;
            }
        }
        // cupsd runs the filters as lp: they must reach the spool and the
        // configuration below the folder. mkdtemp's folders are private, so a
        // folder in the temporary directory is opened for passing through;
        // anywhere else that is left to the caller.
        const fs::path temp = fs::weakly_canonical(fs::temp_directory_path(), ec);
        for (fs::path p = fs::weakly_canonical(d, ec); p.has_relative_path(); p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) != 0)
                continue;
            const auto rel = p.lexically_relative(temp);
            if (temp.empty() || rel.empty() || *rel.begin() == ".." || rel == ".") {
                why = "filters running as lp cannot pass through " + p.string() + " (it lacks o+x)";
                return false;
            }
            ::chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH);
        }
        ::chmod((d / "conf").c_str(), 0755);

        std::ostringstream files;
        files << "ServerRoot " << (d / "conf").string() << "\n"
              << "RequestRoot " << (d / "spool").string() << "\n"
              // Below RequestRoot, so cupsd gives it the owner and mode the filters need.
              << "TempDir " << (d / "spool" / "tmp").string() << "\n"
              << "CacheDir " << (d / "cache").string() << "\n"
              << "StateDir " << (d / "state").string() << "\n"
              << "ErrorLog " << (d / "log" / "error_log").string() << "\n"
              << "AccessLog " << (d / "log" / "access_log").string() << "\n"
              << "PageLog " << (d / "log" / "page_log").string() << "\n"
              << "Printcap " << (d / "state" / "printcap").string() << "\n"
              << "SystemGroup root\n"
              << "User lp\n"
              << "Group lp\n"
              << "FileDevice Yes\n"
              << "Sandboxing Relaxed\n";
        std::ostringstream conf;
        conf << "Listen " << Socket() << "\n"
             << "Browsing No\n"
             << "BrowseLocalProtocols none\n"
             << "WebInterface No\n"
             << "DefaultAuthType None\n"
             << "LogLevel debug\n"
             << "MaxLogSize 0\n"
             << "PreserveJobHistory Yes\n"
             << "PreserveJobFiles Yes\n"
             // One failed job must not stop the queue for the jobs after it.
             << "ErrorPolicy abort-job\n"
             << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
             << "<Policy default>\n"
             << "  JobPrivateAccess all\n  JobPrivateValues none\n"
             << "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
             << "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
             << "</Policy>\n";
        // Label 1 puts the job id first: two jobs with one title stay two files.
        // TitlePref 1 names a file after the job's title, not a title found
        // in the PostScript.
        std::ostringstream pdf;
        pdf << "Out " << OutputFolder().string() << "\n"
            << "AnonDirName " << OutputFolder().string() << "\n"
            << "Spool " << (d / "cups-pdf").string() << "\n"
            << "Log " << (d / "log").string() << "\n"
            << "LogType 7\n"
            << "Grp lp\n"
            << "Label 1\n"
            << "TitlePref 1\n"
            << "GSCall %s -q -dCompatibilityLevel=%s -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite "
               "-sOutputFile=\"%s\" -dAutoRotatePages=/None -dAutoFilterColorImages=false "
               "-dColorImageFilter=/FlateEncode -dPDFSETTINGS=/prepress -c -f %s\n";
        m_queueFile = fs::path(kCupsPdfConfigFolder) / ("cups-pdf-" + m_queue + ".conf");
        return WriteFile(d / "conf" / "cups-files.conf", files.str(), why) &&
               WriteFile(d / "conf" / "cupsd.conf", conf.str(), why) && WriteFile(m_queueFile, pdf.str(), why);
    }

    // cups-pdf's PPD with the extra paper sizes, named as CUPS names sizes
    // ("w<points>h<points>"), each after the last entry of the four lists a PPD
    // gives sizes in. At the top of the lists, the office matched a paper size
    // set through its API to a wrong paper (Executive for 100 x 150 mm).
    bool WritePpd(const std::string& stock, const std::string& target, std::string& why) const {
        std::ifstream in(stock);
        if (!in) {
            why = "cannot read " + stock;
            return false;
        }
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        const char* keys[] = {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"};
        std::map<std::string, std::size_t> last; // list -> index of its last line
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (const char* key : keys)
                if (lines[i].rfind(std::string("*") + key + " ", 0) == 0)
                    last[key] = i;
        std::ostringstream out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out << lines[i] << "\n";
            for (const char* key : keys) {
                auto end = last.find(key);
                if (end == last.end() || end->second != i)
                    continue;
                for (const Paper& paper : m_extraPapers) {
                    // Whole points, as printer PPDs give them.
                    const double w = paper.widthMm * 72.0 / 25.4;
                    const double h = paper.heightMm * 72.0 / 25.4;
                    char name[64], text[64], size[64];
                    std::snprintf(name, sizeof name, "w%.0fh%.0f", w, h);
                    std::snprintf(text, sizeof text, "%gx%gmm", paper.widthMm, paper.heightMm);
                    std::snprintf(size, sizeof size, "%.0f %.0f", w, h);
                    out << "*" << key << " " << name << "/" << text << ": \"";
                    if (std::strcmp(key, "ImageableArea") == 0)
                        out << "0 0 " << size;
                    else if (std::strcmp(key, "PaperDimension") == 0)
                        out << size;
                    else
                        out << "<</PageSize[" << size << "]/ImagingBBox null>>setpagedevice";
                    out << "\"\n";
                }
            }
        }
        return WriteFile(target, out.str(), why);
    }

    // Settings files left in /etc/cups by a test process that died.
    static void RemoveStaleQueueFiles() {
        const std::string prefix = std::string("cups-pdf-") + kQueuePrefix;
        std::error_code ec;
        std::filesystem::directory_iterator it(kCupsPdfConfigFolder, ec);
        for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(prefix, 0) != 0)
                continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                std::error_code removeError;
                std::filesystem::remove(it->path(), removeError);
            }
        }
    }

    std::filesystem::path m_folder;
    std::vector<Paper> m_extraPapers;
    std::string m_queue;
    std::filesystem::path m_queueFile;
    pid_t m_pid = 0;
};

} // namespace orvik::test
