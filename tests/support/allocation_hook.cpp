// Replacements of every global operator new and operator delete (plain,
// array, nothrow, sized and aligned forms) over the C heap, with the counter
// of allocation_hook.h in front of them.
#include "allocation_hook.h"

#include <cstdlib>
#include <new>

namespace quor_test {
namespace {

// Plain data, constant-initialised: usable by allocations made before main.
struct HookState {
    // False until ArmAllocations, so allocations made during start-up pass through uncounted.
    bool armed;
    AllocationFault fault;
    // Compared with numbers that start at 1, so 0 never matches under Only but fails every
    // allocation under FromThenOn.
    std::size_t failAt;
    AllocationTally tally;
};
HookState state{};

bool NextAllocationFails()
{
    // Returns before the count, so unarmed allocations leave the tally alone.
    if (!state.armed) return false;
    const std::size_t number = ++state.tally.made;
    // With failAt 3, Only fails number 3, while FromThenOn fails 3, 4, 5 and so on. None matches
    // neither test, so it just counts.
    const bool fails = (state.fault == AllocationFault::Only && number == state.failAt) ||
                       (state.fault == AllocationFault::FromThenOn && number >= state.failAt);
    if (fails) ++state.tally.failed;
    return fails;
}

void* Allocate(std::size_t size)
{
    if (NextAllocationFails()) return nullptr;
    // malloc(0) may return null, which the callers would take for an exhausted heap; asking for
    // one byte avoids that.
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (NextAllocationFails()) return nullptr;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign needs an alignment that is a multiple of the pointer size. With 8-byte
    // pointers, a request for 4 is raised to 8.
    if (align < sizeof(void*)) align = sizeof(void*);
#if defined(_WIN32)
    return _aligned_malloc(size ? size : 1, align);
#else
    void* p = nullptr;
    // Failure is told by the return code, so p is used only when that is 0.
    return posix_memalign(&p, align, size ? size : 1) == 0 ? p : nullptr;
#endif
}

void Free(void* p) noexcept { std::free(p); }

// Memory from _aligned_malloc must go back through _aligned_free, not free, so aligned blocks need
// a release function of their own.
void FreeAligned(void* p) noexcept
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

// Turns null into std::bad_alloc, whether the hook or the heap itself refused, so callers cannot
// tell the two apart.
void* AllocateOrThrow(std::size_t size)
{
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    void* p = AllocateAligned(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// Resets the tally, so every arming numbers from 1 again; a second call while armed discards the
// counts so far.
void ArmAllocations(AllocationFault fault, std::size_t n)
{
    state.tally = AllocationTally{};
    state.fault = fault;
    state.failAt = n;
    state.armed = true;
}

// The tally is returned by value and survives the next arming, which clears the shared one.
AllocationTally DisarmAllocations()
{
    state.armed = false;
    return state.tally;
}

}  // namespace quor_test

using quor_test::Allocate;
using quor_test::AllocateAligned;
using quor_test::AllocateAlignedOrThrow;
using quor_test::AllocateOrThrow;
using quor_test::Free;
using quor_test::FreeAligned;

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// The nothrow forms call Allocate directly, because an exception leaving a noexcept function would
// end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAlignedOrThrow(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAlignedOrThrow(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a);
}

// Every unaligned form pairs with Free and every aligned form with FreeAligned, matching the
// allocator behind the corresponding operator new. Changing one side alone would mix the two
// heaps' functions on Windows.
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The size is not needed; free finds the block from its pointer.
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
