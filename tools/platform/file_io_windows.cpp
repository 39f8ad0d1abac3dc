// The files of file_io.h on Windows: the C runtime's descriptors for inputs,
// Win32 handles for outputs. The temporary file is opened with
// FILE_SHARE_DELETE so that Ctrl-C (or closing the console) can delete it
// while it is being written; MoveFileEx gives it the target's name, replacing
// an existing file only with -f. Paths are UTF-8 strings in the tool and go
// to the system's wide functions, so that any name a folder can hold works.
#include "file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <shellapi.h>

namespace quor_tool {

namespace {

// The temporary file being written, for the console handler; empty when none.
wchar_t g_unfinished[MAX_PATH + 16];

// The console's output code page before Arguments set UTF-8, 0 if unchanged.
UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage()
{
    if (g_consoleCodePage != 0) SetConsoleOutputCP(g_consoleCodePage);
}

// Runs on a thread of its own: the file is marked for deletion (it goes when
// its last handle closes) and the process ends as an interrupted one does.
BOOL WINAPI RemoveUnfinished(DWORD)
{
    if (g_unfinished[0] != L'\0') DeleteFileW(g_unfinished);
    RestoreConsoleCodePage();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Paths are UTF-8 inside the tool and UTF-16 for the system.
std::wstring Wide(const std::string& text)
{
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
    utf8.pop_back();  // the terminating zero
    return utf8;
}

std::string Cause(int error) { return std::strerror(error); }

// The system's text for a Win32 error, with the common ones in the words the
// POSIX build uses.
std::string SystemCause(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return "Broken pipe";
    default: break;
    }
    wchar_t text[256] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   sizeof text / sizeof text[0], nullptr);
    std::string cause = Utf8(text);
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.')) cause.pop_back();
    return cause.empty() ? "error " + std::to_string(error) : cause;
}

// Seconds and nanoseconds since 1970 as a FILETIME (100 ns since 1601).
FILETIME ToFileTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    const std::uint64_t ticks = std::uint64_t(seconds + 11644473600LL) * 10000000u + std::uint64_t(nanoseconds / 100);
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A console, not merely a character device: _isatty says yes to NUL too, and
// "> NUL" is no terminal. Only a console has a console mode.
bool IsConsole(int fd)
{
    DWORD mode;
    return _isatty(fd) != 0 && GetConsoleMode(AsHandle(_get_osfhandle(fd)), &mode) != 0;
}

std::uint32_t g_counter = 0;

}  // namespace

Input::Input(const std::string& path) : fd_(0), owned_(false), name_(path == "-" ? "(stdin)" : path)
{
    if (path != "-") {
        const std::wstring widePath = Wide(path);
        struct _stati64 st;
        if (_wstati64(widePath.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0)
            throw ToolError(name_ + ": is a directory");
        fd_ = _wopen(widePath.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        if (fd_ < 0) throw ToolError(name_ + ": cannot open: " + Cause(errno));
        owned_ = true;
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        symbolicLink_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    struct _stati64 st;
    if (_fstati64(fd_, &st) == 0 && (st.st_mode & _S_IFREG) != 0) {
        size_ = st.st_size;
        attributes_.regular = true;
        attributes_.permissions = (st.st_mode & _S_IWRITE) != 0 ? 0666 : 0444;
        attributes_.mtimeSeconds = st.st_mtime;
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(AsHandle(_get_osfhandle(fd_)), &info)) {
            device_ = info.dwVolumeSerialNumber;
            inode_ = std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
            if (info.nNumberOfLinks > 1) otherLinks_ = info.nNumberOfLinks - 1;
            const std::uint64_t ticks =
                std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
            attributes_.mtimeSeconds = std::int64_t(ticks / 10000000u) - 11644473600LL;
            attributes_.mtimeNanoseconds = std::int64_t(ticks % 10000000u) * 100;
        }
    }
}

Input::~Input() { Close(); }

void Input::Close()
{
    if (owned_) _close(fd_);
    owned_ = false;
}

bool Input::IsTerminal() const { return IsConsole(fd_); }

bool Input::IsSameFile(const std::string& path) const
{
    if (!attributes_.regular) return false;
    const HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(h, &info) && info.dwVolumeSerialNumber == device_ &&
                      (std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow) == inode_;
    CloseHandle(h);
    return same;
}

std::size_t Input::Read(void* buffer, std::size_t size)
{
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const int n = _read(fd_, buffer, chunk);
    if (n < 0) throw ToolError(name_ + ": cannot read: " + Cause(errno));
    position_ += std::uint64_t(n);
    return static_cast<std::size_t>(n);
}

bool Input::SeekForward(std::uint64_t size)
{
    return _lseeki64(fd_, static_cast<__int64>(size), SEEK_CUR) >= 0;
}

Output::Output() : fd_(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE))), name_("(stdout)") {}

Output::Output(const std::string& path, bool force, const FileAttributes& attributes)
    : fd_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)), name_(path), force_(force), attributes_(attributes)
{
    const DWORD existing = GetFileAttributesW(Wide(path).c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw ToolError(path + ": is a directory");
    if (IsSpecialFile(path)) {
        // A device (NUL, CON) is written into, never replaced.
        const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) throw ToolError(path + ": cannot open: " + SystemCause(GetLastError()));
        fd_ = reinterpret_cast<std::intptr_t>(h);
        special_ = true;
        return;
    }
    if (!force_ && PathExists(path)) throw ToolError(path + ": already exists; use -f to overwrite it");
    const std::string stem = TemporaryStem(path, "/\\");
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint32_t seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ (++g_counter * 40503u);
        std::string suffix;
        for (int i = 0; i < 6; ++i, seed = seed * 1103515245u + 12345u) suffix += letters[(seed >> 16) % 36];
        temp_ = stem + "." + suffix;
        const std::wstring wideTemp = Wide(temp_);
        if (wideTemp.size() >= sizeof g_unfinished / sizeof g_unfinished[0])
            throw ToolError(path + ": file name too long");
        const HANDLE h = CreateFileW(wideTemp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            fd_ = reinterpret_cast<std::intptr_t>(h);
            std::memcpy(g_unfinished, wideTemp.c_str(), (wideTemp.size() + 1) * sizeof g_unfinished[0]);
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            temp_.clear();
            throw ToolError(path + ": cannot create: " + SystemCause(error));
        }
    }
    temp_.clear();
    throw ToolError(path + ": cannot create: no free temporary name");
}

Output::~Output() { Discard(); }

void Output::Discard()
{
    const HANDLE h = AsHandle(fd_);
    if (h != INVALID_HANDLE_VALUE && (special_ || !temp_.empty())) CloseHandle(h);
    fd_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (temp_.empty()) return;
    DeleteFileW(Wide(temp_).c_str());
    g_unfinished[0] = L'\0';
    temp_.clear();
}

void Output::Write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(AsHandle(fd_), p, chunk, &written, nullptr) || written == 0)
            throw ToolError(name_ + ": cannot write: " + SystemCause(GetLastError()));
        p += written;
        size -= written;
    }
}

void Output::Commit()
{
    if (!special_ && temp_.empty()) return;  // standard output: nothing is held back
    const HANDLE h = AsHandle(fd_);
    fd_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (attributes_.regular && !temp_.empty()) {
        const FILETIME mtime = ToFileTime(attributes_.mtimeSeconds, attributes_.mtimeNanoseconds);
        SetFileTime(h, nullptr, nullptr, &mtime);
    }
    if (!CloseHandle(h)) throw ToolError(name_ + ": cannot write: " + SystemCause(GetLastError()));
    special_ = false;
    if (temp_.empty()) return;
    // Without -f an existing target makes the move fail rather than be
    // replaced, even one that appeared meanwhile.
    if (!MoveFileExW(Wide(temp_).c_str(), Wide(name_).c_str(), force_ ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw ToolError(name_ + ": already exists; use -f to overwrite it");
        throw ToolError(name_ + ": cannot create: " + SystemCause(error));
    }
    g_unfinished[0] = L'\0';
    temp_.clear();
    if ((attributes_.permissions & 0200) == 0) SetFileAttributesW(Wide(name_).c_str(), FILE_ATTRIBUTE_READONLY);
}

bool StdoutIsTerminal() { return IsConsole(1); }

bool StderrIsTerminal() { return IsConsole(2); }

bool PathExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsSpecialFile(const std::string& path)
{
    const HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool special = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return special;
}

// Windows' devices (NUL, CON, pipes) all take a stream of bytes.
bool IsStreamDevice(const std::string& path) { return IsSpecialFile(path); }

void RemoveFile(const std::string& path)
{
    if (!DeleteFileW(Wide(path).c_str())) throw ToolError(path + ": cannot remove: " + SystemCause(GetLastError()));
}

namespace {

// The files a pattern with wildcards in its last part matches, with the
// pattern's folder before each name.
std::vector<std::string> Matches(const std::wstring& pattern)
{
    std::vector<std::string> names;
    const std::wstring::size_type slash = pattern.find_last_of(L"/\\:");
    const std::wstring folder = slash == std::wstring::npos ? L"" : pattern.substr(0, slash + 1);
    if (folder.find_first_of(L"*?") != std::wstring::npos) return names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8((folder + name).c_str()));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    for (int i = 0; i < count; ++i) {
        // No shell expands wildcards for a Windows program: a file argument
        // with * or ? stands for the files it matches, in name order, as in
        // programs built with the C runtime's own expansion, and for itself
        // when it matches none.
        const std::wstring arg = wide[i];
        std::vector<std::string> matches;
        if (i > 0 && !arg.empty() && arg[0] != L'-' && arg.find_first_of(L"*?") != std::wstring::npos)
            matches = Matches(arg);
        if (matches.empty()) arguments.push_back(Utf8(arg.c_str()));
        arguments.insert(arguments.end(), matches.begin(), matches.end());
    }
    LocalFree(wide);
    // Names and messages go out in UTF-8; a console shows them so only in
    // its UTF-8 code page, which it keeps after the process unless restored.
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        g_consoleCodePage = codePage;
        std::atexit(RestoreConsoleCodePage);
    }
    return arguments;
}

void PrepareStandardStreams()
{
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}

void RemoveUnfinishedOutputOnSignals() { SetConsoleCtrlHandler(RemoveUnfinished, TRUE); }

}  // namespace quor_tool
