/*
 * Replaces the global allocation functions so that one shared tally grows while at least one
 * counter object is alive, and a counter reports the tally's growth since its own construction.
 */
#include "alloc_count.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t allocations = 0;
int counting = 0;

void* allocate(std::size_t size)
{
    if (counting > 0) ++allocations;
    // malloc may return null for zero bytes, which would be taken for failure here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The binary's allocation functions: plain malloc and free, counted while a counter lives.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace torquinal::testing {

AllocationCount::AllocationCount() : start_(allocations)
{
    ++counting;
}

AllocationCount::~AllocationCount()
{
    --counting;
}

std::size_t AllocationCount::count() const
{
    return allocations - start_;
}

}  // namespace torquinal::testing
