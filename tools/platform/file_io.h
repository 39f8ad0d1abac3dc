// Files for quor: inputs read from a file or standard input, and outputs that
// go to standard output, into an existing special file (a device, a FIFO), or
// to a temporary file beside the target, which takes the target's name only
// once it is complete. A failed or interrupted run leaves no partial output
// behind. file_io_posix.cpp and file_io_windows.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_stream.h"

namespace quor_tool {

// What an output made from an input keeps of it.
struct FileAttributes {
    bool regular = false;            // a regular file (else no times are kept)
    std::uint32_t permissions = 0666;  // permission bits, before the umask
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
};

class Input : public ByteSource {
public:
    // "-" is standard input. Throws ToolError when the file cannot be opened
    // or is a directory.
    explicit Input(const std::string& path);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    const std::string& Name() const override { return name_; }  // the path, or "(stdin)"
    bool IsTerminal() const;
    // Whether path names this very file (so writing there would destroy it).
    bool IsSameFile(const std::string& path) const;
    const FileAttributes& Attributes() const { return attributes_; }
    // The path is a symbolic link (the input is the file it points to).
    bool IsSymbolicLink() const { return symbolicLink_; }
    // Names the file has besides this one (hard links).
    std::uint64_t OtherLinks() const { return otherLinks_; }
    // The size of a regular file, else -1.
    std::int64_t Size() const override { return size_; }
    // Bytes read (or skipped) so far.
    std::uint64_t Position() const override { return position_; }

    // Reads up to size bytes; returns 0 at the end. Throws ToolError.
    std::size_t Read(void* buffer, std::size_t size);
    // Reads size bytes, fewer only at the end of the input.
    std::size_t ReadFull(void* buffer, std::size_t size) override;
    // Passes over size bytes; returns how many there were.
    std::uint64_t Skip(std::uint64_t size) override;
    // Lets go of the file (which Windows needs before it can be removed).
    void Close();

private:
    // Moves the file position on by size bytes; false where the input
    // cannot seek (a pipe, a terminal).
    bool SeekForward(std::uint64_t size);

    int fd_;
    bool owned_;
    std::string name_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::int64_t size_ = -1;
    std::uint64_t position_ = 0;
    bool symbolicLink_ = false;
    std::uint64_t otherLinks_ = 0;
    FileAttributes attributes_;
};

class Output : public ByteSink {
public:
    // Standard output.
    Output();
    // The file at path. An existing special file (a device, a FIFO) is
    // written into (a block device only with force); anything else is written under a temporary name in the
    // same directory that replaces path on Commit. Unless force is set, an
    // existing file at path is an error, both now and on Commit. The
    // attributes (permissions, modification time) go to the new file.
    Output(const std::string& path, bool force, const FileAttributes& attributes);
    // Removes the temporary file unless Commit succeeded.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const std::string& Name() const { return name_; }  // the path, or "(stdout)"
    void Write(const void* data, std::size_t size) override;
    // Completes the output: a file gets its attributes and its final name.
    // Throws ToolError.
    void Commit();

private:
    void Discard();

    std::intptr_t fd_;  // a descriptor, or on Windows a handle
    std::string name_;
    std::string temp_;
    bool force_ = false;
    bool special_ = false;  // an existing device or FIFO, written into
    FileAttributes attributes_;
};

bool StdoutIsTerminal();
bool StderrIsTerminal();
bool PathExists(const std::string& path);
// An existing file that is neither regular nor a directory: a device, a
// FIFO, a socket (following symbolic links). Outputs are written into it.
bool IsSpecialFile(const std::string& path);
// A special file that takes a stream of bytes (a character device, a FIFO)
// and so is written into without -f; a block device needs -f.
bool IsStreamDevice(const std::string& path);
// Removes an input file after its output is complete (--rm). Throws ToolError.
void RemoveFile(const std::string& path);

// The start of the name an output goes under until it is complete, in the
// target's folder: ".NAME", or ".quor" where ".NAME" and a suffix of up to 7
// characters would pass the longest name of a folder entry (255).
// separators are the characters that end a folder's name in a path.
std::string TemporaryStem(const std::string& path, const char* separators);

// The command line's arguments in UTF-8, the encoding every path here is
// in. On Windows they come from the wide command line, so that names outside
// the ANSI code page arrive whole, and console output is switched to UTF-8
// until the process ends.
std::vector<std::string> Arguments(int argc, char** argv);

// Standard input and output carry bytes as they are (binary mode where the
// system has a text mode).
void PrepareStandardStreams();

// Makes interrupts and termination remove an unfinished output file before
// the process ends, and turns writes past a file-size limit into write errors.
void RemoveUnfinishedOutputOnSignals();

}  // namespace quor_tool
