/*
 * Wraps POSIX descriptors so that reads and writes go on after an interruption, and their failures
 * become ToolErrors naming the file. An Output to a path fills a temporary file, which gets its
 * final name only through Commit; otherwise the destructor deletes it by way of Discard. The
 * temporary name is also kept in g_unfinished for the signal handler. There is room for one name,
 * so only one such Output should be open at a time.
 */
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor_tool {

namespace {

// The temporary file being written, for the signal handler; empty when none.
char g_unfinished[4096];

// A handler may call only async-signal-safe functions, which unlink, signal and raise are; a plain
// array can be read here without allocating. Raising the signal again under its default action
// lets the parent see that it ended the process.
void RemoveUnfinished(int signal)
{
    if (g_unfinished[0] != '\0') unlink(g_unfinished);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string Cause(int error) { return std::strerror(error); }

}  // namespace

Input::Input(const std::string& path) : fd_(STDIN_FILENO), owned_(false), name_(path == "-" ? "(stdin)" : path)
{
    if (path != "-") {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw ToolError(name_ + ": cannot open: " + Cause(errno));
        owned_ = true;
    }
    struct stat st;
    if (fstat(fd_, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // here.
            if (owned_) close(fd_);
            throw ToolError(name_ + ": is a directory");
        }
        device_ = st.st_dev;
        inode_ = st.st_ino;
        regular_ = S_ISREG(st.st_mode);
        if (regular_) mode_ = st.st_mode & 0777;
    }
}

Input::~Input()
{
    if (owned_) close(fd_);
}

bool Input::IsTerminal() const { return isatty(fd_) == 1; }

// stat follows symbolic links, so a link to the input counts as the same file. Pipes and devices
// never do.
bool Input::IsSameFile(const std::string& path) const
{
    struct stat st;
    return regular_ && stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

std::size_t Input::Read(void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw ToolError(name_ + ": cannot read: " + Cause(errno));
    }
}

std::vector<std::uint8_t> ReadAll(Input& input, std::uint64_t limit, const std::string& tooLong)
{
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
    for (;;) {
        // Room for at most one byte past the limit: enough to tell that the
        // input is too long.
        if (bytes.size() - used < kChunk && bytes.size() <= limit) {
            const std::uint64_t grown = std::max(kChunk, 2 * bytes.size());
            bytes.resize(static_cast<std::size_t>(std::min(grown, limit + 1)));
        }
        // With a limit of 10 the buffer holds 11 bytes: ten are accepted once the next read
        // returns 0, an eleventh throws.
        const std::size_t n = input.Read(bytes.data() + used, bytes.size() - used);
        if (n == 0) break;
        used += n;
        if (used > limit) throw ToolError(input.Name() + ": " + tooLong);
    }
    bytes.resize(used);
    return bytes;
}

Output::Output() : fd_(STDOUT_FILENO), name_("(stdout)") {}

Output::Output(const std::string& path, bool force, mode_t mode) : fd_(-1), name_(path), force_(force)
{
    if (!force_ && PathExists(path)) throw ToolError(path + ": already exists; use -f to overwrite it");
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Kept in the target's directory, as neither rename nor link crosses file systems: out/a gives
    // out/.a.XXXXXX, whose X's mkostemp replaces.
    temp_ = dir + "." + base + ".XXXXXX";
    if (temp_.size() >= sizeof g_unfinished) throw ToolError(path + ": file name too long");
    std::vector<char> pattern(temp_.begin(), temp_.end());
    pattern.push_back('\0');
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw ToolError(path + ": cannot create: " + Cause(errno));
    temp_ = pattern.data();
    std::memcpy(g_unfinished, pattern.data(), pattern.size());
    // umask tells the old mask only while setting a new one, so it is put back at once. mkostemp
    // creates the file for its owner alone; mode 0666 with a mask of 022 makes it 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, mode & ~mask);
}

Output::~Output() { Discard(); }

void Output::Discard()
{
    if (temp_.empty()) return;
    if (fd_ >= 0) close(fd_);
    unlink(temp_.c_str());
    g_unfinished[0] = '\0';
    temp_.clear();
    fd_ = -1;
}

void Output::Write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(name_ + ": cannot write: " + Cause(n < 0 ? errno : EIO));
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Output::Commit()
{
    if (temp_.empty()) return;  // standard output: nothing is held back
    const int fd = fd_;
    // Given up before close, so that Discard does not close it a second time if an error is thrown
    // below. temp_ stays set until the end, so Discard then still removes the file.
    fd_ = -1;
    // close can report a write error that came late, so it is done before the file takes its final
    // name.
    if (close(fd) != 0) throw ToolError(name_ + ": cannot write: " + Cause(errno));
    if (force_) {
        if (rename(temp_.c_str(), name_.c_str()) != 0) throw ToolError(name_ + ": cannot create: " + Cause(errno));
    } else if (link(temp_.c_str(), name_.c_str()) == 0) {
        // A new link fails on an existing name, so no file that appeared
        // meanwhile is overwritten.
        unlink(temp_.c_str());
    } else if (errno == EEXIST) {
        throw ToolError(name_ + ": already exists; use -f to overwrite it");
    } else {
        // No hard links on this file system: check, then rename.
        if (PathExists(name_)) throw ToolError(name_ + ": already exists; use -f to overwrite it");
        if (rename(temp_.c_str(), name_.c_str()) != 0) throw ToolError(name_ + ": cannot create: " + Cause(errno));
    }
    g_unfinished[0] = '\0';
    temp_.clear();
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void RemoveUnfinishedOutputOnSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, RemoveUnfinished);
}

}  // namespace quor_tool
