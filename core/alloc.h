// The game's own allocations. With QZ_CHECK_ALLOC set to a positive number every
// live block is tracked, releasing an unknown block is reported instead of done,
// and allocation_report lists what is still live at exit (a clean run prints nothing).
#pragma once

#include <cstddef>

void *allocate(size_t size);
void *allocate_zeroed(size_t count, size_t size);
void *reallocate(void *block, size_t size);
void release(void *block);
void allocation_report();

// Memory the program cannot go on without: fails through the fatal path.
void *allocate_or_die(size_t size);

// Tests reset the tracker so that each case decides the state afresh.
void reset_allocation_tracker();
