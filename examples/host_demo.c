/* A host in plain C: loads the compressor module by its file name, resolves
 * the seven functions, round-trips a few built-in sample arrays and prints
 * what each costs, then the first block in hex.
 *
 * Built with the project (target host_demo: `cmake --build build --target
 * host_demo`, then `build/host_demo [MODULE]`), or by hand:
 *     cc -Iinclude examples/host_demo.c -ldl -o host_demo */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quor_compressor.h"

#if defined(_WIN32)
#include <windows.h>
/* Both LOAD and SYMBOL give plain void pointers here, as dlopen and dlsym do, so main needs no
   platform branches to load or resolve. */
#define LOAD(path) ((void*)LoadLibraryA(path))
#define SYMBOL(lib, name) ((void*)GetProcAddress((HMODULE)(lib), name))
/* Why loading failed, in the system's words. */
static const char* load_error(void)
{
    /* Static because the caller reads the text after this function has returned; the next call
       overwrites it. */
    static char text[256];
    /* No insert arguments are passed, so placeholders such as %1 in a system message must be left
       as they stand. */
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, GetLastError(), 0,
                             text, sizeof text, NULL);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
    return n > 0 ? text : "unknown error";
}
#else
#include <dlfcn.h>
/* RTLD_NOW binds every undefined function at load, so a missing dependency fails here, with a
   message, and not in a later call. */
#define LOAD(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define SYMBOL(lib, name) dlsym(lib, name)
static const char* load_error(void)
{
    /* dlerror clears the error it reports, so it is called once and its result kept; a second call
       could return null. */
    const char* why = dlerror();
    return why ? why : "unknown error";
}
#endif

/* These types must match the exported signatures and calling convention exactly: the casts from
   void* in main hide a mismatch from the compiler. */
typedef const char*(QUOR_CALL* TextFn)(void);
typedef void*(QUOR_CALL* CreateFn)(void);
typedef void(QUOR_CALL* DeleteFn)(void*);
typedef uint8_t(QUOR_CALL* CompressFn)(void*, const uint32_t*, uint32_t, uint8_t**, uint32_t*);
typedef uint8_t(QUOR_CALL* DecompressFn)(void*, const uint8_t*, uint32_t, uint32_t**, uint32_t*);
typedef const char*(QUOR_CALL* LastErrorFn)(void*);

#define SAMPLE_COUNT 100000u

static void fill(const char* kind, uint32_t* v, uint32_t n)
{
    /* The fixed seed gives the same samples on every run and platform. The first state is
       3554416254, whose top three bits add 6 to the first sensor value and whose top four add 13
       to the first timestamp step. */
    uint32_t state = 12345u, i;
    for (i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        /* A parabola repeating every 628 values, plus noise of 0 to 7: i = 0 gives 50000 + 19719 +
           6 = 69725, and i = 314 sits at the bottom, 50000 plus noise. */
        if (strcmp(kind, "sensor") == 0)
            v[i] = 50000u + (uint32_t)(2000.0 * ((i % 628u) / 100.0 - 3.14) * ((i % 628u) / 100.0 - 3.14)) + (state >> 29);
        else if (strcmp(kind, "timestamps") == 0)
            v[i] = (i ? v[i - 1] : 1700000000u) + 1000u + (state >> 28);
        else if (strcmp(kind, "constant") == 0)
            v[i] = 42u;
        else
            v[i] = state;
    }
}

int main(int argc, char** argv)
{
    /* The leading "./" makes dlopen take the file from the current directory instead of searching
       the library path. */
    const char* path = argc > 1 ? argv[1] : "./Compressor_7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294"
#if defined(_WIN32)
                                            ".dll";
#else
                                            ".so";
#endif
    static const char* kinds[] = {"sensor", "timestamps", "constant", "random"};
    static const uint32_t first[] = {100, 101, 99};
    void* lib = LOAD(path);
    if (!lib) {
        fprintf(stderr, "host_demo: cannot load %s: %s\n", path, load_error());
        return 1;
    }
    TextFn guid = (TextFn)SYMBOL(lib, "QuorCompressor_GetGUID");
    TextFn description = (TextFn)SYMBOL(lib, "QuorCompressor_Description");
    CreateFn create = (CreateFn)SYMBOL(lib, "QuorCompressor_Create");
    DeleteFn destroy = (DeleteFn)SYMBOL(lib, "QuorCompressor_Delete");
    CompressFn compress = (CompressFn)SYMBOL(lib, "QuorCompressor_CompressUInt32");
    DecompressFn decompress = (DecompressFn)SYMBOL(lib, "QuorCompressor_DecompressUInt32");
    LastErrorFn lastError = (LastErrorFn)SYMBOL(lib, "QuorCompressor_GetLastError");
    /* Checked together before the first call through any of them, since calling a null pointer
       would crash. */
    if (!guid || !description || !create || !destroy || !compress || !decompress || !lastError) {
        fprintf(stderr, "host_demo: %s lacks an exported function\n", path);
        return 1;
    }
    printf("module      %s\nidentity    %s\ndescription %s\n\n", path, guid(), description());

    void* handle = create();
    uint32_t* values = (uint32_t*)malloc(SAMPLE_COUNT * sizeof *values);
    int failures = 0;
    size_t k;
    if (!handle || !values) return 1;
    printf("%-11s %8s %10s %10s %9s  %s\n", "data", "values", "raw bytes", "block", "bits/val", "round trip");
    for (k = 0; k < sizeof kinds / sizeof *kinds; ++k) {
        /* Compression points block at memory the handle keeps, valid until its next compression,
           so the loop never frees it. */
        uint8_t* block;
        uint32_t length, count;
        uint32_t* restored;
        int same;
        fill(kinds[k], values, SAMPLE_COUNT);
        if (!compress(handle, values, SAMPLE_COUNT, &block, &length)) {
            fprintf(stderr, "host_demo: compress failed: %s\n", lastError(handle));
            return 1;
        }
        /* The order matters: restored and count are read only after decompression succeeds, and
           the count must match before memcmp reads that many values. */
        same = decompress(handle, block, length, &restored, &count) && count == SAMPLE_COUNT &&
               memcmp(restored, values, SAMPLE_COUNT * sizeof *values) == 0;
        failures += !same;
        printf("%-11s %8u %10u %10u %9.2f  %s\n", kinds[k], SAMPLE_COUNT, SAMPLE_COUNT * 4u, length,
               8.0 * length / SAMPLE_COUNT, same ? "exact" : "MISMATCH");
    }

    {
        uint8_t* block;
        uint32_t length, i;
        compress(handle, first, 3, &block, &length);
        printf("\nblock for 100, 101, 99 (%u bytes):\n", length);
        /* A space follows each fourth byte, so the hex reads as 32-bit groups. */
        for (i = 0; i < length; ++i) printf("%02x%s", block[i], (i + 1) % 4 == 0 ? " " : "");
        printf("\n");
    }
    free(values);
    /* Comes after the last use of block, whose memory goes with the handle. */
    destroy(handle);
    return failures ? 1 : 0;
}
