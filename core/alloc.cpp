/*
 * Wraps malloc and its relatives, and on request keeps a table of live blocks to find leaks and
 * stray pointers. The allocating functions add an entry, release drops it, and reallocate swaps
 * the old entry for a new one. The first call that asks tracking() settles from QZ_CHECK_ALLOC
 * whether the table is used; when it is off, the calls go straight to the C library.
 * allocation_report prints what is still live.
 */
#include "core/alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"

namespace
{
enum class TrackerState { undecided, off, on };

constexpr size_t tracker_capacity = 1u << 20;

// Three parallel arrays; entries 0 to count - 1 are the recorded blocks, oldest first.
struct Tracker {
    TrackerState state = TrackerState::undecided;
    void **address = nullptr;
    int *sequence = nullptr;
    size_t *size = nullptr;
    size_t count = 0;
    int next_sequence = 0;
};
Tracker tracker;

bool tracking()
{
    if (tracker.state == TrackerState::undecided) {
        const char *v = getenv("QZ_CHECK_ALLOC");
        bool on = v && atoi(v) > 0;
        tracker.state = on ? TrackerState::on : TrackerState::off;
        if (on) {
            // Plain malloc, as allocate would come back into tracking().
            tracker.address = (void **)malloc(tracker_capacity * sizeof(void *));
            tracker.sequence = (int *)malloc(tracker_capacity * sizeof(int));
            tracker.size = (size_t *)malloc(tracker_capacity * sizeof(size_t));
            if (!tracker.address || !tracker.sequence || !tracker.size)
                tracker.state = TrackerState::off;
        }
    }
    return tracker.state == TrackerState::on;
}

void record(void *block, size_t size)
{
    // The limit is on blocks live at once, as removal frees a slot. Past it tracking stays off
    // until a reset, since an incomplete table would report good blocks as unknown.
    if (tracker.count == tracker_capacity) {
        fprintf(stderr, "Too many allocations to check!\n");
        tracker.state = TrackerState::off;
        return;
    }
    tracker.address[tracker.count] = block;
    tracker.sequence[tracker.count] = tracker.next_sequence++;
    tracker.size[tracker.count] = size;
    tracker.count++;
}

// Newest first: blocks are usually released soon after they are made.
long find(void *block)
{
    for (long i = (long)tracker.count - 1; i >= 0; i--)
        if (tracker.address[i] == block)
            return i;
    return -1;
}

void remove_entry(long i)
{
    // Closing the gap keeps the order: with 5 entries and i = 1, 3 move down.
    size_t later = tracker.count - (size_t)i - 1;
    memmove(tracker.address + i, tracker.address + i + 1, later * sizeof(void *));
    memmove(tracker.sequence + i, tracker.sequence + i + 1, later * sizeof(int));
    memmove(tracker.size + i, tracker.size + i + 1, later * sizeof(size_t));
    tracker.count--;
}
} // namespace

void *allocate(size_t size)
{
    void *block = malloc(size);
    if (block && tracking())
        record(block, size);
    return block;
}

void *allocate_zeroed(size_t count, size_t size)
{
    void *block = calloc(count, size);
    if (block && tracking())
        record(block, count * size);
    return block;
}

void *reallocate(void *block, size_t size)
{
    // Looked up before the block may move, while its address is still valid.
    long i = block && tracking() ? find(block) : -1;
    bool unknown = block && tracking() && i < 0;
    if (unknown)
        fprintf(stderr, "Allocation not found for %p!\n", block);
    void *moved = realloc(block, size);
    // A failed realloc leaves the old block valid, so its entry stays. Null for size 0 is not
    // taken as a failure, and the entry goes.
    if (!tracking() || (!moved && size))
        return moved;
    if (i >= 0)
        remove_entry(i);
    if (moved)
        record(moved, size);
    return moved;
}

void release(void *block)
{
    if (!block)
        return;
    if (!tracking()) {
        free(block);
        return;
    }
    long i = find(block);
    // An unknown block is reported and left alone, as it may have been released already.
    if (i < 0) {
        fprintf(stderr, "Allocation not found for %p!\n", block);
        return;
    }
    // Zeroed so that a use after release shows up while hunting leaks.
    memset(block, 0, tracker.size[i]);
    remove_entry(i);
    free(block);
}

void allocation_report()
{
    if (tracker.state != TrackerState::on)
        return;
    for (size_t i = 0; i < tracker.count; i++)
        fprintf(stderr, "%p:%d\n", tracker.address[i], tracker.sequence[i]);
}

void *allocate_or_die(size_t size)
{
    void *block = allocate(size);
    if (!block)
        fatal_out_of_memory();
    return block;
}

void reset_allocation_tracker()
{
    free(tracker.address);
    free(tracker.sequence);
    free(tracker.size);
    // Back to undecided, so the next allocation reads the variable again; blocks made before the
    // reset are then unknown.
    tracker = Tracker{};
}
