// The check that the stock collision shapes are the ones we ship: a race
// server refuses riders whose bikes collide with edited shapes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nettle/ripemd160.h>

#include "core/datafile.h"
#include "sim/collision.h"

static const char *const stock_shape_files[] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

// Digests of the shape sets our data builder has shipped, newest first.
// Unused entries are empty and never match.
static const char *const accepted_digests[3] = {
    "b456ae07786ce921c5a7b9732a86f7a1ddad4962",
    "",
    "",
};

void stock_shapes_digest(char out[41])
{
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    for (const char *name : stock_shape_files) {
        DataStream *in = open_data(name, "rb");
        if (!in)
            continue; // a missing file simply adds nothing
        uint8_t buffer[4096];
        size_t n;
        while ((n = get_block(in, buffer, sizeof buffer)) > 0)
            ripemd160_update(&ctx, n, buffer);
        close_data(in);
    }
    uint8_t digest[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(&ctx, sizeof digest, digest);
    for (int i = 0; i < RIPEMD160_DIGEST_SIZE; i++)
        snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

// The game data's file index must be built (start-up does it) for the "@"
// names to reach the shapes inside the archive.
bool stock_shapes_unmodified()
{
    char digest[41];
    stock_shapes_digest(digest);
    for (const char *accepted : accepted_digests)
        if (accepted[0] && strcmp(digest, accepted) == 0)
            return true;
    return false;
}
