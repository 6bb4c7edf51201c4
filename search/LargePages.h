// Memory of large pages goes back to the system once they are done, so that
// a search over huge pages settles back near the program's idle footprint
// instead of leaving the allocator holding what the largest page needed.
#pragma once

namespace vantrel {

// Once per process, before the first search: blocks of 256 KiB and more are
// mapped from the system on their own and unmapped when freed, and free
// memory above 4 MiB at the top of the heap is given back at once (the
// allocator would otherwise raise both limits to the largest block freed so
// far and keep that much around).
void PrepareAllocatorForLargePages();

// Gives the memory the allocator holds free back to the system.
void ReturnFreedMemory();

}  // namespace vantrel
