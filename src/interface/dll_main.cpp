// Module entry of the Windows DLL: turns off thread notifications and sets up
// nothing else; all working state lives in handles.
//
// Linked with the MinGW runtime, the DLL has a thread-local storage directory
// (the runtime's per-thread callbacks); the loader then refuses to turn the
// notifications off and keeps delivering them, as that runtime needs. The
// call is harmless either way, and the entry answers every reason with TRUE.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
#endif
