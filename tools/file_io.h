// Files for quor: inputs read from a file or standard input, and outputs that
// go to standard output or to a temporary file beside the target, which takes
// the target's name only once it is complete. A failed or interrupted run
// leaves no partial output behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quor_tool {

// A failure of one file; the text names the file and the cause.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Input {
public:
    // "-" is standard input. Throws ToolError when the file cannot be opened
    // or is a directory.
    explicit Input(const std::string& path);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    const std::string& Name() const { return name_; }  // the path, or "(stdin)"
    bool IsTerminal() const;
    // Whether path names this very file (so writing there would destroy it).
    bool IsSameFile(const std::string& path) const;
    // Permission bits an output made from this input gets (before the umask).
    mode_t OutputMode() const { return mode_; }

    // Reads up to size bytes; returns 0 at the end. Throws ToolError.
    std::size_t Read(void* buffer, std::size_t size);

private:
    int fd_;
    bool owned_;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool regular_ = false;
    mode_t mode_ = 0666;
};

// The whole input. Past limit bytes it stops and throws ToolError with
// "NAME: tooLong".
std::vector<std::uint8_t> ReadAll(Input& input, std::uint64_t limit, const std::string& tooLong);

class Output {
public:
    // Standard output.
    Output();
    // The file at path, written under a temporary name in the same directory.
    // Unless force is set, an existing file at path is an error, both now and
    // when the output is committed.
    Output(const std::string& path, bool force, mode_t mode);
    // Removes the temporary file unless Commit succeeded.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const std::string& Name() const { return name_; }  // the path, or "(stdout)"
    void Write(const void* data, std::size_t size);
    // Gives a file its final name. Throws ToolError.
    void Commit();

private:
    void Discard();

    int fd_;
    std::string name_;
    std::string temp_;
    bool force_ = false;
};

bool StdoutIsTerminal();
bool PathExists(const std::string& path);

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove an unfinished output file
// before the process ends.
void RemoveUnfinishedOutputOnSignals();

}  // namespace quor_tool
