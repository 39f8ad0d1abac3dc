// A growable array whose new elements are left uninitialised: for the
// handle's buffers, which every operation overwrites before anything reads
// them, so that sizing them costs no pass over memory.
//
// In interface/. Used by the handle (compressor.h) alone.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace QUOR {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    // Without arguments: default-initialisation, which leaves plain numbers as they are.
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using UninitializedBuffer = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace QUOR
