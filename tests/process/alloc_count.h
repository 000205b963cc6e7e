#pragma once

#include <cstddef>

namespace torquinal::testing {

/// Counts the heap allocations made by the whole test binary while a counter lives.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    /// Allocations since the counter was made.
    std::size_t count() const;

private:
    std::size_t start_;
};

}  // namespace torquinal::testing
