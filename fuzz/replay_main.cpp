// Runs a fuzz target over stored inputs without the fuzzing engine, so that
// any build (GCC, MinGW under Wine) replays the corpus as an ordinary test.
// Arguments are files or directories (every regular file inside, in name
// order). A failed check aborts the process; the exit code is 1 when an
// argument cannot be read or names no input at all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool Replay(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return false;
    }
    // Each input in a heap block of exactly its size, as the engine passes it.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    data.shrink_to_fit();
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::path argument(argv[i]);
        if (fs::is_directory(argument, error)) {
            std::vector<fs::path> inside;
            for (const auto& entry : fs::directory_iterator(argument, error))
                if (entry.is_regular_file()) inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...: no inputs found\n", argc > 0 ? argv[0] : "replay");
        return 1;
    }
    std::size_t replayed = 0;
    for (const fs::path& file : files) {
        if (!Replay(file)) return 1;
        ++replayed;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
