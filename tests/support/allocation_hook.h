// A counting hook on the program's allocations, for tests only: this file's
// .cpp replaces the global operator new and operator delete of the test
// program that links it, and through them every allocation of the library
// (the library allocates through operator new alone; see
// check_no_c_allocators.cmake). Armed, the hook numbers the allocations from
// 1 and makes the chosen ones fail as an exhausted heap does: operator new
// throws std::bad_alloc, its nothrow forms return null.
#pragma once

#include <cstddef>

namespace quor_test {

enum class AllocationFault {
    None,        // count only
    Only,        // the n-th allocation fails, later ones succeed
    FromThenOn,  // the n-th allocation and every later one fail
};

struct AllocationTally {
    std::size_t made = 0;    // allocations asked for while armed, failed ones included
    std::size_t failed = 0;  // of which failed
};

// Starts numbering at the next allocation. Not for several threads at once.
void ArmAllocations(AllocationFault fault, std::size_t n = 0);
// Stops numbering and failing; tells what happened since ArmAllocations.
AllocationTally DisarmAllocations();

// Runs call() with the hook armed and adds what it met to tally.
template <typename Call>
auto WithAllocations(AllocationFault fault, std::size_t n, AllocationTally& tally, Call call)
{
    struct Disarm {
        AllocationTally& tally;
        ~Disarm()
        {
            const AllocationTally t = DisarmAllocations();
            tally.made += t.made;
            tally.failed += t.failed;
        }
    } disarm{tally};
    ArmAllocations(fault, n);
    return call();
}

}  // namespace quor_test
