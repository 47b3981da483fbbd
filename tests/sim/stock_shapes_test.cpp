/*
 * Writes small shape files into a data tree and checks stock_shapes_digest and
 * stock_shapes_unmodified against them, with hex_digest working out the expected RIPEMD-160 text
 * independently through Nettle.
 */
#include <gtest/gtest.h>
#include <nettle/ripemd160.h>
#include <string>

#include "core/data_tree.h"
#include "sim/collision.h"

namespace
{

const char *const names[] = {"generic_frame.shp",    "generic_fork_upper.shp", "generic_fork_lower.shp",
                             "generic_swingarm.shp", "front_wheel.shp",        "rear_wheel.shp",
                             "generic_rider.shp"};

std::string hex_digest(const std::string &bytes)
{
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
    uint8_t d[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(&ctx, sizeof d, d);
    // Two hex digits for each of the 20 bytes plus the terminator; each snprintf ends with a zero
    // that the next one overwrites.
    char out[41];
    for (int i = 0; i < RIPEMD160_DIGEST_SIZE; i++)
        snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

} // namespace

TEST(StockShapes, TheDigestRunsOverTheSevenFilesInOrderSkippingMissingOnes)
{
    DataTree tree;
    std::string all;
    for (int i = 0; i < 7; i++) {
        if (i == 3)
            continue; // the swingarm's file is missing
        // The index makes each file's text different, so joining the files in another order would
        // change the digest.
        std::string text = "1\n0 0 " + std::to_string(i) + " 0.5 1 2500 100\n";
        DataTree::write(tree.game / names[i], text);
        all += text;
    }
    char digest[41];
    stock_shapes_digest(digest);
    EXPECT_EQ(std::string(digest), hex_digest(all));
}

TEST(StockShapes, AModifiedShapeFailsTheCheck)
{
    DataTree tree;
    for (const char *name : names)
        DataTree::write(tree.game / name, "1\n0 0 0 5 1 2500 100\n"); // a rider five feet wide
    EXPECT_FALSE(stock_shapes_unmodified());
}
