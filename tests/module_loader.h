// Loads the built module by its file name and resolves the seven exported
// functions, as a host does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "quor_compressor.h"

namespace quor_test {

// Binds a dynamically loaded library to typed function pointers that tests call like member
// functions. The constructor opens the library, then looks up one export after another and throws
// at the first that is missing, so a constructed object holds no null pointer. The destructor
// unloads the library, so the pointers must not be called after it.
struct Module {
    // The pointer types come from the header's declarations through decltype, so a changed
    // signature there reaches the callers at compile time.
    decltype(&QuorCompressor_GetGUID) GetGUID = nullptr;
    decltype(&QuorCompressor_Description) Description = nullptr;
    decltype(&QuorCompressor_Create) Create = nullptr;
    decltype(&QuorCompressor_Delete) Delete = nullptr;
    decltype(&QuorCompressor_CompressUInt32) CompressUInt32 = nullptr;
    decltype(&QuorCompressor_DecompressUInt32) DecompressUInt32 = nullptr;
    decltype(&QuorCompressor_GetLastError) GetLastError = nullptr;

    explicit Module(const std::string& path)
    {
#if defined(_WIN32)
        library_ = LoadLibraryA(path.c_str());
#else
        // RTLD_NOW makes unresolved function references fail here rather than at a first call;
        // RTLD_LOCAL keeps the library's symbols out of lookups by libraries loaded later.
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (!library_) throw std::runtime_error("cannot load " + path);
        Resolve(GetGUID, "QuorCompressor_GetGUID");
        Resolve(Description, "QuorCompressor_Description");
        Resolve(Create, "QuorCompressor_Create");
        Resolve(Delete, "QuorCompressor_Delete");
        Resolve(CompressUInt32, "QuorCompressor_CompressUInt32");
        Resolve(DecompressUInt32, "QuorCompressor_DecompressUInt32");
        Resolve(GetLastError, "QuorCompressor_GetLastError");
    }
    ~Module()
    {
#if defined(_WIN32)
        FreeLibrary(library_);
#else
        dlclose(library_);
#endif
    }
    // A copy would release the same library handle a second time.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

private:
    template <typename F>
    void Resolve(F& function, const char* name)
    {
#if defined(_WIN32)
        function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
#else
        function = reinterpret_cast<F>(dlsym(library_, name));
#endif
        if (!function) throw std::runtime_error(std::string("missing export ") + name);
    }

#if defined(_WIN32)
    HMODULE library_;
#else
    void* library_;
#endif
};

}  // namespace quor_test
