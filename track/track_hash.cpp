/*
 * Feeds bytes and whole files into nettle's incremental RIPEMD-160, between one start and one
 * finish.
 */
#include "track/track_hash.h"

#include "core/datafile.h"

void start_track_hash(TrackHasher *h)
{
    ripemd160_init(&h->ctx);
}

void hash_track_bytes(TrackHasher *h, const void *bytes, size_t size)
{
    ripemd160_update(&h->ctx, size, static_cast<const uint8_t *>(bytes));
}

bool hash_track_file(TrackHasher *h, const char *name)
{
    DataStream *s = open_data(name, "rb");
    if (!s)
        return false;
    uint8_t block[16384];
    size_t n;
    // Only the bytes count, in the order fed: file names and boundaries leave no mark in the
    // digest.
    while ((n = get_block(s, block, sizeof block)) > 0)
        hash_track_bytes(h, block, n);
    close_data(s);
    return true;
}

void finish_track_hash(TrackHasher *h, uint8_t out[track_hash_size])
{
    ripemd160_digest(&h->ctx, track_hash_size, out);
}
