// Fuzz input as a run of datagrams: each record is a selector byte (bits
// 0-3 for the fuzz target: which peer, what to do after; bits 4-5 the high
// bits of the length), a length byte, then that many bytes.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>

inline void for_each_record(const uint8_t *data, size_t size,
                            const std::function<void(int selector, const uint8_t *, int)> &take)
{
    size_t at = 0;
    while (at + 2 <= size) {
        int selector = data[at];
        size_t n = data[at + 1] + 256 * ((selector >> 4) & 3);
        at += 2;
        if (n > size - at)
            n = size - at;
        take(selector & 15, data + at, static_cast<int>(n));
        at += n;
    }
}
