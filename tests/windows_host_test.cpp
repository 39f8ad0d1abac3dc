// The module as a Windows host meets it: found by its file name in the
// program's folder with LoadLibraryA, its functions resolved by undecorated
// name with GetProcAddress, its version resource read with the version API.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "example_blocks.h"
#include "quor_compressor.h"
#include "support/library_texts.h"
#include "version_info.h"

#ifndef QUOR_MODULE_FILE_NAME
#error "QUOR_MODULE_FILE_NAME must name the built module"
#endif

namespace {

// The first call, given -1 as the source length, counts the terminating null too, so "ab" yields
// 3; the second call fills a buffer of that size and the last resize drops the null again.
std::wstring Widen(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes malformed bytes fail with 0. The placeholder holds characters no
    // Windows file name may have, so a comparison with a real name fails and the reason shows in
    // the message.
    if (length <= 0) return L"<not UTF-8>";
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &text[0], length);
    text.resize(static_cast<std::size_t>(length) - 1);
    return text;
}

// The way back from Widen, with the same two calls. The -1 makes the conversion stop at the first
// null in the text, and an empty string gives length 1, then an empty result.
std::string Narrow(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length) - 1);
    return utf8;
}

// A null module stands for the running executable, which is how the tests learn the program's own
// folder.
std::wstring ModulePath(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        // A path that fits is reported without its terminator, so it is strictly shorter than the
        // buffer; a cut one is reported as the full buffer size. With 260 characters, 259 is
        // whole, while 260 means try again with 520. A failed call returns 0 and so yields an
        // empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Keeps the trailing separator, so "C:\bin\a.dll" gives "C:\bin\" and the rest from that length on
// is the file name. With no separator, npos + 1 wraps to 0 and the folder is empty.
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

// The module is loaded once for the whole suite and shared through static members. Each test goes
// through SetUp first, so test bodies may use module_ without checking it.
class WindowsHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module_ = LoadLibraryA(QUOR_MODULE_FILE_NAME);
        // Read straight after the load, before another API call can overwrite it. The value means
        // something only when module_ is null, and only the message in SetUp uses it.
        loadError_ = GetLastError();
    }
    static void TearDownTestSuite()
    {
        // Gives back the one reference SetUpTestSuite took; a failed load left nothing to release.
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing module is
        // reported as such and not as a crash.
        ASSERT_NE(module_, nullptr) << "LoadLibraryA(\"" QUOR_MODULE_FILE_NAME "\") failed, error " << loadError_;
    }

    // Callers name F as decltype of the address of the declared function. The operand is not
    // evaluated, so the type comes from the header while the address comes from the loaded module
    // alone.
    template <typename F>
    static F Resolve(const char* name)
    {
        // The step through void* avoids compiler warnings about casts between unlike function
        // types. An unknown name stays null through both casts, so callers check the result before
        // calling it.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    static HMODULE module_;
    static DWORD loadError_;
};

HMODULE WindowsHost::module_ = nullptr;
DWORD WindowsHost::loadError_ = 0;

}  // namespace

TEST_F(WindowsHost, FindsTheModuleByFileNameInTheProgramFolder)
{
    const std::wstring path = ModulePath(module_);
    // ModulePath(nullptr) is the test program itself, so this proves the copy beside it was loaded
    // and not one from elsewhere on the search path.
    EXPECT_EQ(Folder(path), Folder(ModulePath(nullptr)));
    EXPECT_EQ(path.substr(Folder(path).size()), Widen(QUOR_MODULE_FILE_NAME));

    // The file name carries the identity the module reports.
    const auto getGuid = Resolve<decltype(&QuorCompressor_GetGUID)>("QuorCompressor_GetGUID");
    ASSERT_NE(getGuid, nullptr);
    // Compares the loaded binary's answer with the constant the test was compiled with; a stale
    // module fails here.
    EXPECT_STREQ(getGuid(), QUOR_MODULE_GUID);
    // The expected name is built from what the module answers at run time, tying the file name to
    // the code inside it and not just to a build setting.
    EXPECT_EQ(path.substr(Folder(path).size()), Widen((std::string("Compressor_") + getGuid() + ".dll").c_str()));

    // Loading it again hands back the same module.
    HMODULE again = LoadLibraryA(QUOR_MODULE_FILE_NAME);
    // Windows maps a module once and counts references. The FreeLibrary below undoes only this
    // extra load, so module_ stays valid for the tests that follow.
    EXPECT_EQ(again, module_);
    FreeLibrary(again);
}

TEST_F(WindowsHost, ResolvesExactlyTheUndecoratedNames)
{
    const char* const names[] = {"QuorCompressor_GetGUID",        "QuorCompressor_Description",
                                 "QuorCompressor_Create",         "QuorCompressor_Delete",
                                 "QuorCompressor_CompressUInt32", "QuorCompressor_DecompressUInt32",
                                 "QuorCompressor_GetLastError"};
    // EXPECT and not ASSERT, so one run reports every name that is missing.
    for (const char* name : names) EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
    // No decorated forms, and nothing of the library's inside.
    const char* const absent[] = {"_QuorCompressor_Create", "QuorCompressor_Create@0", "_QuorCompressor_Create@0",
                                  "QuorCompressor_Delete@8", "DllMain"};
    // A leading underscore and an @ with the argument bytes are the 32-bit calling convention
    // decorations. GetProcAddress matches names exactly, so each form has to be asked for by
    // itself.
    for (const char* name : absent) EXPECT_EQ(GetProcAddress(module_, name), nullptr) << name;
}

TEST_F(WindowsHost, RoundTripsTheExampleBlocksAndReportsErrors)
{
    const auto create = Resolve<decltype(&QuorCompressor_Create)>("QuorCompressor_Create");
    const auto destroy = Resolve<decltype(&QuorCompressor_Delete)>("QuorCompressor_Delete");
    const auto compress = Resolve<decltype(&QuorCompressor_CompressUInt32)>("QuorCompressor_CompressUInt32");
    const auto decompress = Resolve<decltype(&QuorCompressor_DecompressUInt32)>("QuorCompressor_DecompressUInt32");
    const auto lastError = Resolve<decltype(&QuorCompressor_GetLastError)>("QuorCompressor_GetLastError");
    const auto description = Resolve<decltype(&QuorCompressor_Description)>("QuorCompressor_Description");
    // One check ahead of the first call, since calling through a null pointer would end the whole
    // test program.
    ASSERT_TRUE(create && destroy && compress && decompress && lastError && description);
    EXPECT_STREQ(description(), quor_test::kDescription);

    void* handle = create();
    ASSERT_NE(handle, nullptr);
    // A new handle must report success before any work was done on it.
    EXPECT_STREQ(lastError(handle), quor_test::kOk);
    for (const auto& example : quor_test::ExampleBlocks()) {
        // data() of an empty vector may be null, so the empty example passes the address of a real
        // word together with a count of 0. That keeps it apart from the null input refused further
        // down.
        static const std::uint32_t none = 0;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(compress(handle, example.values.empty() ? &none : example.values.data(),
                           static_cast<std::uint32_t>(example.values.size()), &block, &length),
                  1)
            << example.name;
        const std::vector<std::uint8_t> expected = quor_test::FromHex(example.hex);
        // Compared as hex text so that a mismatch prints readable bytes; the length is covered as
        // well, since it sets the length of the text.
        EXPECT_EQ(quor_test::ToHex(block, length), quor_test::ToHex(expected.data(), expected.size())) << example.name;

        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        // Decompression starts from the expected bytes and not from the block just made, so each
        // direction is checked against the example and two matching errors cannot cancel out.
        ASSERT_EQ(decompress(handle, expected.data(), static_cast<std::uint32_t>(expected.size()), &values, &count), 1)
            << example.name;
        // The values are copied into a vector for the comparison. The test frees neither result
        // pointer, and the handle lives until both have been read.
        EXPECT_EQ(std::vector<std::uint32_t>(values, values + count), example.values) << example.name;
    }

    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    // A null pointer with a count of 1 must return 0, with the reason kept on the handle.
    EXPECT_EQ(compress(handle, nullptr, 1, &block, &length), 0);
    EXPECT_STREQ(lastError(handle), quor_test::kInvalidInput);
    // Without a handle there is nowhere to keep a reason, so it is asked for with a null handle
    // too.
    EXPECT_EQ(compress(nullptr, nullptr, 1, &block, &length), 0);
    EXPECT_STREQ(lastError(nullptr), quor_test::kInvalidHandle);
    destroy(handle);
    // Deleting a null handle must do nothing; the check is simply that the test gets past this
    // line.
    destroy(nullptr);
}

namespace {

// What a thread needs and what it reports. The test fills it in before CreateThread and reads ok
// only after the wait, so no lock is needed.
struct Worker {
    decltype(&QuorCompressor_Create) create;
    decltype(&QuorCompressor_Delete) destroy;
    decltype(&QuorCompressor_CompressUInt32) compress;
    decltype(&QuorCompressor_DecompressUInt32) decompress;
    std::uint32_t seed;
    // Starts as false so that a thread which ends early counts as failed.
    bool ok = false;
};

// One handle per thread, many round trips on it.
DWORD WINAPI RoundTripOnOwnHandle(LPVOID argument)
{
    Worker& w = *static_cast<Worker*>(argument);
    void* handle = w.create();
    // Exit code 1 tells a handle that could not be created from a round trip that failed, which
    // ends with 0 and ok false.
    if (!handle) return 1;
    std::vector<std::uint32_t> values(20000);
    bool ok = true;
    for (int round = 0; round < 20 && ok; ++round) {
        std::uint32_t state = w.seed + static_cast<std::uint32_t>(round);
        // A linear congruential sequence; unsigned arithmetic wraps modulo 2^32 by definition.
        // Seed 0 in round 0 gives 12345, then 3554416254, so each run tests the same values.
        for (auto& v : values) v = state = state * 1103515245u + 12345u;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        std::uint32_t* restored = nullptr;
        std::uint32_t count = 0;
        // The order of the && matters: block and length are set by compress before decompress
        // reads them, and restored is read only if both calls returned 1.
        ok = w.compress(handle, values.data(), static_cast<std::uint32_t>(values.size()), &block, &length) == 1 &&
             w.decompress(handle, block, length, &restored, &count) == 1 &&
             std::vector<std::uint32_t>(restored, restored + count) == values;
    }
    // Deleted only after the comparison has finished with the restored values.
    w.destroy(handle);
    w.ok = ok;
    return 0;
}

}  // namespace

// Threads that start and end while the module is loaded pass through its
// entry point and the runtime's thread callbacks; distinct handles work side
// by side.
TEST_F(WindowsHost, HandlesWorkOnThreadsOfTheirOwn)
{
    // Sized once, before the first thread starts: the threads hold pointers to the elements, and a
    // vector that grew would move them.
    std::vector<Worker> workers(4);
    std::vector<HANDLE> threads;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& w = workers[i];
        w.create = Resolve<decltype(&QuorCompressor_Create)>("QuorCompressor_Create");
        w.destroy = Resolve<decltype(&QuorCompressor_Delete)>("QuorCompressor_Delete");
        w.compress = Resolve<decltype(&QuorCompressor_CompressUInt32)>("QuorCompressor_CompressUInt32");
        w.decompress = Resolve<decltype(&QuorCompressor_DecompressUInt32)>("QuorCompressor_DecompressUInt32");
        // Seeds 0, 7919, 15838 and 23757. A thread adds at most 19 for its rounds, so no two
        // rounds anywhere start from the same state.
        w.seed = static_cast<std::uint32_t>(i) * 7919u;
        HANDLE thread = CreateThread(nullptr, 0, RoundTripOnOwnHandle, &w, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    // TRUE waits for all threads, and only then is WAIT_OBJECT_0 returned here. The limit of 60
    // seconds turns a deadlock into a failure.
    ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000), WAIT_OBJECT_0);
    for (std::size_t i = 0; i < threads.size(); ++i) {
        // Preset to failure, so an exit code that could not be read does not pass for 0.
        DWORD code = 1;
        GetExitCodeThread(threads[i], &code);
        CloseHandle(threads[i]);
        EXPECT_EQ(code, 0u) << "thread " << i;
        EXPECT_TRUE(workers[i].ok) << "thread " << i;
    }
}

TEST_F(WindowsHost, VersionResourceInGermanAndUsEnglish)
{
    const std::wstring path = ModulePath(module_);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    unsigned major = 0, minor = 0, patch = 0, tweak = 0;
    // The version must have four numeric parts, as the fixed part of the resource stores four
    // numbers.
    ASSERT_EQ(std::sscanf(QUOR_PROJECT_VERSION, "%u.%u.%u.%u", &major, &minor, &patch, &tweak), 4);
    void* item = nullptr;
    UINT itemSize = 0;
    // The results of VerQueryValueW point into data, which must stay alive and unchanged while
    // they are read.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", &item, &itemSize));
    ASSERT_GE(itemSize, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(item);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Two 16-bit parts share one DWORD, the first in the upper half: 1.2 becomes 0x00010002. The
    // shift binds tighter than the |.
    EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16 | tweak);
    EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwProductVersionLS, patch << 16 | tweak);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    // The translations name German (Germany) and English (United States),
    // both in UTF-16 (code page 1200).
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &item, &itemSize));
    const auto* pairs = static_cast<const WORD*>(item);
    // For this query the size is in bytes: two pairs of language and code page take 8 bytes, so 4
    // words.
    const std::vector<WORD> translations(pairs, pairs + itemSize / sizeof(WORD));
    EXPECT_EQ(translations, (std::vector<WORD>{0x0407, 1200, 0x0409, 1200}));

    struct Table {
        const wchar_t* block;
        std::vector<std::pair<const wchar_t*, const char*>> strings;
    };
    // A block is named by its language and code page in hex: 0407 is German, and 04b0 is 1200, so
    // the names must agree with the translations checked above.
    const Table tables[] = {
        {L"040704b0",
         {{L"CompanyName", QUOR_COMPANY_DE},
          {L"FileDescription", QUOR_DESCRIPTION_DE},
          {L"ProductName", QUOR_PRODUCT_DE},
          {L"FileVersion", QUOR_PROJECT_VERSION},
          {L"ProductVersion", QUOR_PROJECT_VERSION},
          {L"InternalName", QUOR_INTERNAL_NAME},
          {L"OriginalFilename", QUOR_MODULE_FILE_NAME}}},
        {L"040904b0",
         {{L"CompanyName", QUOR_COMPANY_EN},
          {L"FileDescription", QUOR_DESCRIPTION_EN},
          {L"ProductName", QUOR_PRODUCT_EN},
          {L"FileVersion", QUOR_PROJECT_VERSION},
          {L"ProductVersion", QUOR_PROJECT_VERSION},
          {L"InternalName", QUOR_INTERNAL_NAME},
          {L"OriginalFilename", QUOR_MODULE_FILE_NAME}}},
    };
    for (const Table& table : tables) {
        for (const auto& entry : table.strings) {
            // Gives, for example, \StringFileInfo\040704b0\CompanyName.
            const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table.block + L"\\" + entry.first;
            void* text = nullptr;
            UINT length = 0;
            ASSERT_TRUE(VerQueryValueW(data.data(), query.c_str(), &text, &length)) << Narrow(query);
            // Compared as UTF-8, so the narrow constants must be UTF-8 too for names with umlauts
            // to match.
            EXPECT_EQ(Narrow(static_cast<const wchar_t*>(text)), entry.second) << Narrow(query);
        }
    }
}
