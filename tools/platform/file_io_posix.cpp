/*
 * Carries out the reading and writing of file_io.h with POSIX descriptors. An Input opens its file
 * and takes size, identity and attributes from one fstat; Read then moves position_ on, and
 * ReadFull and Skip build on Read and SeekForward. An Output going to a new file writes to a
 * temporary name, and Commit closes it before giving it the final name. Until then temp_ tells
 * Discard, and g_unfinished tells the signal handler, what to delete, so the two are set and
 * cleared together.
 */
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor_tool {

namespace {

// The temporary file being written, for the signal handler; empty when none.
char g_unfinished[4096];

// Calls only functions allowed in a signal handler. Restoring the default action and raising the
// signal again lets the process end by that signal, so its parent sees an interruption and not an
// ordinary exit.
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
        // open follows a symbolic link, so lstat is needed to see the link itself.
        struct stat link;
        symbolicLink_ = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    }
    struct stat st;
    if (fstat(fd_, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // The destructor does not run when a constructor throws, so the descriptor has to be
            // closed here.
            if (owned_) close(fd_);
            throw ToolError(name_ + ": is a directory");
        }
        device_ = st.st_dev;
        inode_ = st.st_ino;
        // The link count includes the name in use: a count of 3 gives 2 others.
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) otherLinks_ = std::uint64_t(st.st_nlink) - 1;
        if (S_ISREG(st.st_mode)) {
            size_ = st.st_size;
            attributes_.regular = true;
            attributes_.permissions = st.st_mode & 0777;
            attributes_.mtimeSeconds = st.st_mtim.tv_sec;
            attributes_.mtimeNanoseconds = st.st_mtim.tv_nsec;
        }
    }
}

Input::~Input() { Close(); }

void Input::Close()
{
    if (owned_) close(fd_);
    owned_ = false;
}

bool Input::IsTerminal() const { return isatty(fd_) == 1; }

// Device and inode together identify a file, and stat follows links, so a symbolic or hard link to
// the input counts as the same file. Both numbers are compared only for a regular input.
bool Input::IsSameFile(const std::string& path) const
{
    struct stat st;
    return attributes_.regular && stat(path.c_str(), &st) == 0 && std::uint64_t(st.st_dev) == device_ &&
           std::uint64_t(st.st_ino) == inode_;
}

std::size_t Input::Read(void* buffer, std::size_t size)
{
    // A read interrupted by a signal before any data arrived is tried again. A short count is
    // passed on as it is; ReadFull does the looping.
    for (;;) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0) {
            position_ += std::uint64_t(n);
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) throw ToolError(name_ + ": cannot read: " + Cause(errno));
    }
}

// Leaves position_ alone, since Skip adds the distance itself. Skip also limits size to what the
// file has left, because lseek would go past the end without an error.
bool Input::SeekForward(std::uint64_t size)
{
    return lseek(fd_, off_t(size), SEEK_CUR) >= 0;
}

Output::Output() : fd_(STDOUT_FILENO), name_("(stdout)") {}

Output::Output(const std::string& path, bool force, const FileAttributes& attributes)
    : fd_(-1), name_(path), force_(force), attributes_(attributes)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw ToolError(path + ": is a directory");
    if (IsSpecialFile(path)) {
        // A device or a FIFO is written into, never replaced.
        if (!force_ && !IsStreamDevice(path)) throw ToolError(path + ": already exists; use -f to overwrite it");
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw ToolError(path + ": cannot open: " + Cause(errno));
        fd_ = fd;
        special_ = true;
        return;
    }
    if (!force_ && PathExists(path)) throw ToolError(path + ": already exists; use -f to overwrite it");
    temp_ = TemporaryStem(path, "/") + ".XXXXXX";
    // The handler's buffer must hold the name and its terminating zero, so 4095 characters is the
    // longest that fits.
    if (temp_.size() >= sizeof g_unfinished) throw ToolError(path + ": file name too long");
    std::vector<char> pattern(temp_.begin(), temp_.end());
    pattern.push_back('\0');
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        temp_.clear();
        throw ToolError(path + ": cannot create: " + Cause(errno));
    }
    fd_ = fd;
    // mkostemp has replaced the X's in pattern with the characters it chose.
    temp_ = pattern.data();
    std::memcpy(g_unfinished, pattern.data(), pattern.size());
    // mkostemp creates the file for its owner alone. A regular input's permissions are copied
    // unchanged, while the default 0666 is cut by the umask: 022 gives 0644. The umask can only be
    // read by setting it, hence the two calls.
    mode_t permissions = attributes_.permissions;
    if (!attributes_.regular) {
        const mode_t mask = umask(0);
        umask(mask);
        permissions &= ~mask;
    }
    fchmod(fd, permissions);
}

Output::~Output() { Discard(); }

// Does nothing more after a successful Commit, which leaves fd_ at -1 and temp_ empty.
// g_unfinished is cleared after the unlink, so a signal in between still finds the name.
void Output::Discard()
{
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(int(fd_));
    fd_ = -1;
    if (temp_.empty()) return;
    unlink(temp_.c_str());
    g_unfinished[0] = '\0';
    temp_.clear();
}

void Output::Write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    // write may take only part of the data: if 4 of 10 bytes go out, the next round starts at p +
    // 4 with 6 left. A result of 0 becomes EIO, so the loop cannot spin without progress.
    while (size > 0) {
        const ssize_t n = write(int(fd_), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(name_ + ": cannot write: " + Cause(n < 0 ? errno : EIO));
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Output::Commit()
{
    if (fd_ == STDOUT_FILENO) return;  // nothing is held back
    const int fd = int(fd_);
    // Given up before close, so that Discard does not close the descriptor a second time if a
    // later step throws. temp_ stays set until the end, so a failure still gets the temporary file
    // removed.
    fd_ = -1;
    if (attributes_.regular && !temp_.empty()) {
        // Set after the last write, which would otherwise renew the modification time. UTIME_OMIT
        // leaves the access time as it is.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = attributes_.mtimeSeconds;
        times[1].tv_nsec = attributes_.mtimeNanoseconds;
        futimens(fd, times);
    }
    // Some file systems report a failed write only at close, so this is checked before the file
    // takes its final name.
    if (close(fd) != 0) throw ToolError(name_ + ": cannot write: " + Cause(errno));
    if (special_) return;
    if (force_) {
        // rename replaces the target in one step; if the target is a symbolic link, the link
        // itself is replaced.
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

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// lstat makes a symbolic link count as existing even when it points to nothing.
bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsSpecialFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool IsStreamDevice(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

void RemoveFile(const std::string& path)
{
    if (unlink(path.c_str()) != 0) throw ToolError(path + ": cannot remove: " + Cause(errno));
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void PrepareStandardStreams() {}

void RemoveUnfinishedOutputOnSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // A signal ignored from the start (nohup, a shell's background job)
        // stays ignored.
        if (std::signal(s, RemoveUnfinished) == SIG_IGN) std::signal(s, SIG_IGN);
    }
    // Past a file-size limit a write then fails with EFBIG, which is reported
    // and cleaned up like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace quor_tool
