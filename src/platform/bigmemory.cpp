#include "platform/bigmemory.h"

#include "platform/memoryguard.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Under AddressSanitizer every array comes from the ordinary heap, where the
// sanitizer guards both ends: in a mapping of our own it would see no overflow.
#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_BIG_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_BIG_FROM_HEAP 1
#endif
#endif

namespace platform {

// A big array asked for anew (the row ends' vector doubling, the next block of rows)
// is granted by Linux whatever is left and faulted in as it is filled, between two
// yields: what the system cannot give is refused here, as running out of it is.
namespace {
constexpr std::size_t kChecked = std::size_t(1) << 20;
} // namespace

void RefuseWhatCannotBeGiven(std::size_t bytes)
{
    if (bytes >= kChecked && !MemoryGuard::Fits(qint64(bytes)))
        throw std::bad_alloc();
}

#ifdef TESSARY_BIG_FROM_HEAP

void* AllocateBig(std::size_t bytes)
{
    RefuseWhatCannotBeGiven(bytes);
    return ::operator new(bytes == 0 ? 1 : bytes);
}

void FreeBig(void* memory, std::size_t) { ::operator delete(memory); }

void GiveBackMemory() { ::malloc_trim(0); }

#else

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this the heap serves, and reuses freed memory without mapping it again.
constexpr std::size_t kMapped = std::size_t(4) << 20;

std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Freed mappings kept for the next request of the same size: a rebuild of the
// output frees the old rows' memory and asks for as much again, and memory that is
// already touched costs nothing to fill where fresh memory costs a fault a page.
// Bounded, and given back whenever a request finds no mapping of its size (the sheet
// changed), so that keeping adds little to the peak.
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;
struct Kept {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> mappings;
    std::size_t bytes = 0;
};
Kept& kept()
{
    static Kept k;
    return k;
}

// Called with the lock held.
void dropKept(Kept& k)
{
    for (const auto& [memory, bytes] : k.mappings)
        ::munmap(memory, bytes);
    k.mappings.clear();
    k.bytes = 0;
}

void* takeKept(std::size_t size)
{
    Kept& k = kept();
    const std::lock_guard guard(k.lock);
    for (auto it = k.mappings.rbegin(); it != k.mappings.rend(); ++it) {
        if (it->second == size) {
            void* memory = it->first;
            k.bytes -= size;
            k.mappings.erase(std::next(it).base());
            return memory;
        }
    }
    dropKept(k);
    return nullptr;
}

bool keep(void* memory, std::size_t size)
{
    Kept& k = kept();
    const std::lock_guard guard(k.lock);
    if (k.bytes + size > kKeptBytes)
        return false;
    k.mappings.emplace_back(memory, size);
    k.bytes += size;
    return true;
}
} // namespace

void* AllocateBig(std::size_t bytes)
{
    if (bytes < kMapped) {
        RefuseWhatCannotBeGiven(bytes);
        return ::operator new(bytes == 0 ? 1 : bytes);
    }
    const std::size_t size = mappedSize(bytes);
    if (size < bytes || size + kHugePage < size)
        throw std::bad_alloc();
    if (void* reused = takeKept(size))
        return reused;
    RefuseWhatCannotBeGiven(size);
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
    else if (!keep(memory, mappedSize(bytes)))
        ::munmap(memory, mappedSize(bytes));
}

void GiveBackMemory()
{
    {
        Kept& k = kept();
        const std::lock_guard guard(k.lock);
        dropKept(k);
    }
    ::malloc_trim(0);
}

#endif

} // namespace platform
