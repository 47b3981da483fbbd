// The track hash: a RIPEMD-160 digest over the files that define how a track
// rides (ground, surfaces, gates, statues and their models), which a race
// server compares to refuse a modified track.
#pragma once

#include <cstdint>
#include <nettle/ripemd160.h>

inline constexpr int track_hash_size = 20;

struct TrackHasher {
    ripemd160_ctx ctx;
};

void start_track_hash(TrackHasher *h);
// Feeds a game file's bytes as the game reads them: a gzip file gives its
// decompressed bytes, a missing file nothing. False when it is missing.
bool hash_track_file(TrackHasher *h, const char *name);
void hash_track_bytes(TrackHasher *h, const void *bytes, size_t size);
void finish_track_hash(TrackHasher *h, uint8_t out[track_hash_size]);
