/*
 * Draws one line on standard error and rewrites it in place with carriage returns. An update must
 * pass a time gate before any text is built, so it can be called after every block at little cost.
 * The widest line so far is remembered, so that later lines and the final wipe cover it.
 */
#include "progress.h"

#include <cstdio>

#include "file_io.h"

namespace quor_tool {

namespace {

constexpr auto kFirstAfter = std::chrono::milliseconds(500);
constexpr auto kEvery = std::chrono::milliseconds(250);

std::string MiB(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / 1048576.0);
    return text;
}

}  // namespace

Progress::Progress(bool wanted, const std::string& name, std::int64_t total)
    : enabled_(wanted && StderrIsTerminal()),
      name_(name),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      next_(start_ + kFirstAfter)
{
}

Progress::~Progress()
{
    if (shown_ > 0) std::fprintf(stderr, "\r%*s\r", int(shown_), "");
}

void Progress::Update(std::uint64_t in, std::uint64_t out)
{
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + kEvery;
    std::string line = "quor: " + name_ + ": ";
    if (total_ > 0) line += std::to_string(in * 100 / std::uint64_t(total_)) + "% ";
    line += MiB(in) + " -> " + MiB(out);
    const std::size_t width = line.size();
    // Spaces cover what a longer line left behind: after 40 characters, a line of 37 gets 3
    // spaces.
    if (line.size() < shown_) line.append(shown_ - line.size(), ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    shown_ = width > shown_ ? width : shown_;
}

}  // namespace quor_tool
