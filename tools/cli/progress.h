// A progress line on standard error for long jobs: shown only when standard
// error is a terminal, from half a second into the job, refreshed a few times
// a second, and wiped when the job ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quor_tool {

class Progress {
public:
    // total is the input's size in bytes, or -1 when unknown.
    Progress(bool wanted, const std::string& name, std::int64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(std::uint64_t in, std::uint64_t out);

private:
    bool enabled_;
    std::string name_;
    std::int64_t total_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point next_;
    std::size_t shown_ = 0;  // length of the line on screen
};

}  // namespace quor_tool
