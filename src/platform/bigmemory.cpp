#include "platform/bigmemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this the heap serves, and reuses freed memory without mapping it again.
constexpr std::size_t kMapped = std::size_t(4) << 20;

std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
} // namespace

void* AllocateBig(std::size_t bytes)
{
    if (bytes < kMapped)
        return ::operator new(bytes == 0 ? 1 : bytes);
    const std::size_t size = mappedSize(bytes);
    if (size < bytes || size + kHugePage < size)
        throw std::bad_alloc();
    // Mapped one huge page larger and trimmed, so that it starts on a huge-page boundary.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void FreeBig(void* memory, std::size_t bytes)
{
    if (!memory)
        return;
    if (bytes < kMapped)
        ::operator delete(memory);
    else
        ::munmap(memory, mappedSize(bytes));
}

} // namespace platform
