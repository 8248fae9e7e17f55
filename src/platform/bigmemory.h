#pragma once

#include <cstddef>
#include <new>

namespace platform {

// Memory for the big arrays of a sheet (hundreds of megabytes on a big one). Large
// requests are mapped on their own and, where the system offers it, backed by huge
// pages: touching fresh memory a 4 KB page at a time costs more than filling it.
// Small requests go to the ordinary heap, and every request does under
// AddressSanitizer, so that it sees overflows of these arrays too.
void* AllocateBig(std::size_t bytes);
void FreeBig(void* memory, std::size_t bytes);

// Raises std::bad_alloc when an array of this many bytes, taken anew from the ordinary
// heap, would not leave the memory watch's margin free (checked from 1 MB on), as the
// big arrays are refused.
void RefuseWhatCannotBeGiven(std::size_t bytes);

// Hands memory that work let go of back to the system at once: the mappings kept for
// reuse, and the free pages of the ordinary heap (which keeps them otherwise, as the
// many small texts of a big sheet leave them scattered through it).
void GiveBackMemory();

template <class T>
struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateBig(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeBig(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BigAllocator<U>&) const noexcept { return true; }
};

} // namespace platform
