/*
 * Checks loading, saving and freeing of a ground against small track directories made on the fly.
 * A typical test lets write_small_ground lay down a complete valid directory, replaces or deletes
 * one file, loads, and then looks at the Terrain fields or at the newest messages. The base files
 * have to be written first, because write_small_ground would overwrite a test's own terrain.hf,
 * shading.ppm, tileinfo or tilemap. Renderer, texture and decal work is observed through the
 * global ground_seams, which the fixture resets after each test.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <nettle/ripemd160.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "formats/image.h"
#include "ground_fixture.h"
#include "platform/log_internal.h"

namespace
{

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory, a
// zeroed Terrain and no old messages. A test may call load() repeatedly on the same t after
// changing files in d.
struct GroundTest : ::testing::Test {
    TrackDir d;
    Terrain t{};
    void SetUp() override { forget_messages(); }
    void TearDown() override
    {
        // The seams may hold a finished test's locals.
        ground_seams = GroundSeams{};
        // Freeing calls the free_render and release_texture seams, so it has to follow the reset
        // above; otherwise it would run lambdas whose captured variables died with the test body.
        free_ground(&t);
    }
    bool load() { return load_ground(&t, d.dir().c_str(), 0); }
    // A refused load must leave no partial ground behind: these fields are null or zero again even
    // when the failure came after the heights had been read.
    void expect_empty()
    {
        EXPECT_EQ(t.heights, nullptr);
        EXPECT_EQ(t.surfaces, nullptr);
        EXPECT_EQ(t.tile_map, nullptr);
        EXPECT_EQ(t.side, 0);
    }
};

// Sample 0 maps to the header's low value and 65535 to its high one. With -10 to 30, 32768 gives
// -10 + 32768 * 40 / 65535, about 10.0003. Exponent 5 gives 2^6 + 1 = 65 vertices a side, so 64
// cells of 0.5 make a world 32 wide, with 2^5 = 32 tiles a side.
TEST_F(GroundTest, InlineSamplesSpanTheHeaderRange)
{
    int n = 65;
    std::vector<uint16_t> samples((size_t)n * n, 32768);
    samples[0] = 0;
    samples[n * n - 1] = 65535;
    write_small_ground(d, 5);
    d.write("terrain.hf", inline_heights(5, 0.5f, -10, 30, samples));
    ASSERT_TRUE(load());
    EXPECT_EQ(t.side, 65);
    EXPECT_FLOAT_EQ(t.spacing, 0.5f);
    EXPECT_FLOAT_EQ(t.world_size, 32.0f);
    EXPECT_FLOAT_EQ(vertex_height(t, 0, 0), -10);
    EXPECT_FLOAT_EQ(vertex_height(t, 64, 64), 30);
    EXPECT_NEAR(vertex_height(t, 5, 5), -10 + 32768 * 40.0f / 65535, 1e-4f);
    EXPECT_FLOAT_EQ(t.loaded_heights[n * n - 1], 30);
    EXPECT_EQ(t.change_flags, 0);
    EXPECT_EQ(t.change_lock, 0);
    EXPECT_EQ(t.edit_counter, 1);
    EXPECT_EQ(t.tiles_per_side, 32);
    EXPECT_EQ(t.surface_count, 2);
}

// The expected digest is computed here over the samples as the file stores them, low byte first,
// so it also pins the byte order. The largest sample, 80 * 811 = 64880, still fits 16 bits.
TEST_F(GroundTest, SampleDigestIsLoggedAtDebugLevelTwo)
{
    std::vector<uint16_t> samples(81);
    std::string bytes;
    for (int k = 0; k < 81; k++) {
        samples[k] = (uint16_t)(k * 811);
        bytes.push_back((char)(samples[k] & 0xff));
        bytes.push_back((char)(samples[k] >> 8));
    }
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, bytes.size(), (const uint8_t *)bytes.data());
    uint8_t digest[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(&ctx, sizeof digest, digest);
    // Twenty digest bytes make 40 hex digits plus the terminator; each snprintf writes its zero
    // where the next pair begins.
    char hex[41];
    for (int k = 0; k < 20; k++)
        snprintf(hex + 2 * k, 3, "%02x", digest[k]);

    write_small_ground(d, 2);
    d.write("terrain.hf", inline_heights(2, 1, 0, 1, samples));
    TrackDir logs;
    reset_log();
    log_printf("HOLM_LOGFILE=%s", logs.file("log.txt").c_str());
    // The debug level is global. It is restored before the first ASSERT, which returns from the
    // test on failure and would otherwise leave level 2 set for later tests.
    int debug = app.flags.debug;
    app.flags.debug = 2;
    bool ok = load();
    app.flags.debug = debug;
    reset_log();
    ASSERT_TRUE(ok);
    std::vector<uint8_t> text = logs.read("log.txt");
    EXPECT_NE(std::string(text.begin(), text.end()).find(std::string(hex) + "\n"), std::string::npos) << hex;
}

TEST_F(GroundTest, HeaderWithoutColonReadsThePng)
{
    write_small_ground(d, 2); // 9x9
    // A range of 0 to 65535 makes each height equal to its sample, so the expected values can be
    // read straight off the picture: column 3, row 2 is 203.
    d.write("terrain.hf", std::string("2 1.0 0 65535\n"));
    // A 10x10 picture for a 9x9 field is cut; value = column + 100 * row.
    std::vector<uint16_t> big(100);
    for (int k = 0; k < 100; k++)
        big[k] = (uint16_t)(k % 10 + 100 * (k / 10));
    ASSERT_TRUE(write_png_grey16(d.file("terrain.png").c_str(), 10, 10, big.data()));
    ASSERT_TRUE(load());
    EXPECT_FLOAT_EQ(vertex_height(t, 8, 8), 808);
    EXPECT_FLOAT_EQ(vertex_height(t, 3, 2), 203);
}

// Vertices beyond the picture take the nearest edge pixel, with column and row each limited to 9.
// Vertex (40, 50) therefore reads pixel (9, 9), which is 909, and (64, 0) reads pixel (9, 0),
// which is 9.
TEST_F(GroundTest, SmallPngRepeatsItsLastRowAndColumn)
{
    write_small_ground(d, 5); // 65x65
    d.write("terrain.hf", std::string("5 1.0 0 65535\n"));
    std::vector<uint16_t> small(100);
    for (int k = 0; k < 100; k++)
        small[k] = (uint16_t)(k % 10 + 100 * (k / 10));
    ASSERT_TRUE(write_png_grey16(d.file("terrain.png").c_str(), 10, 10, small.data()));
    ASSERT_TRUE(load());
    EXPECT_FLOAT_EQ(vertex_height(t, 4, 3), 304);
    EXPECT_FLOAT_EQ(vertex_height(t, 64, 0), 9);
    EXPECT_FLOAT_EQ(vertex_height(t, 0, 64), 900);
    EXPECT_FLOAT_EQ(vertex_height(t, 40, 50), 909);
}

// A missing terrain.png is not an error: every vertex gets the header's low value, here -3.
TEST_F(GroundTest, MissingPngGivesAFlatField)
{
    write_small_ground(d, 2);
    d.write("terrain.hf", std::string("2 1.0 -3 7\n"));
    ASSERT_TRUE(load());
    for (int k = 0; k < t.side * t.side; k++)
        EXPECT_FLOAT_EQ(t.heights[k], -3);
}

// Each header must be refused with both messages, the specific one and the general one. In the
// 1e38 case the spacing itself fits a float, but 8 cells of it make 8e38, past the float limit of
// about 3.4e38.
TEST_F(GroundTest, BadHeadersAreRefused)
{
    const char *headers[] = {
        "99 1.0 0 1\n:",         // would ask for more memory than any machine has
        "-1 1.0 0 1\n:",         // no such field
        "2 -0.5 0 1\n:",         // negative spacing
        "2 0 0 1\n:",            // no spacing
        "2 1e38 0 1\n:",         // world size beyond float range
        "2 1.0 nan 1\n:",        // no height range
        "2 1.0 0 inf\n:",        //
        "2 1.0 0\n",             // too few values
        "2147483648 1.0 0 1\n:", // overflowing exponent
        "",                      // empty file
    };
    write_small_ground(d, 2);
    for (const char *h : headers) {
        // Without this, the messages of the previous header would satisfy the checks for this one.
        forget_messages();
        d.write("terrain.hf", std::string(h));
        EXPECT_FALSE(load()) << h;
        EXPECT_TRUE(recent_message("Bad height field parameters")) << h;
        EXPECT_TRUE(recent_message("Error reading heights")) << h;
        expect_empty();
    }
}

TEST_F(GroundTest, TruncatedSamplesFailTheLoad)
{
    write_small_ground(d, 2);
    std::string hf = inline_heights(2, 1, 0, 1, std::vector<uint16_t>(81, 7));
    // The header takes 9 bytes and the samples 162. The cuts drop only the last byte, then half of
    // the sample bytes, and finally leave 3 sample bytes, one and a half samples.
    for (size_t cut : {hf.size() - 1, hf.size() - 81, (size_t)12}) {
        forget_messages();
        d.write("terrain.hf", hf.substr(0, cut));
        EXPECT_FALSE(load()) << cut;
        EXPECT_TRUE(recent_message("Error reading heights")) << cut;
        expect_empty();
    }
}

TEST_F(GroundTest, MissingHeightFile)
{
    write_small_ground(d, 2);
    std::filesystem::remove(d.path / "terrain.hf");
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("Can't open '"));
    EXPECT_TRUE(recent_message("terrain.hf'"));
}

// Stored shading is the file value halved with the remainder dropped: 200 becomes 100 and 255
// becomes 127. Saving writes the doubled values to shading.ppm and the stored ones to
// shadingx2.ppm, so 255 comes back as 254 in the former.
TEST_F(GroundTest, ShadingIsStoredAtHalfIntensity)
{
    write_small_ground(d, 2);
    std::string shading = ppm(9, 9, 200);
    shading[shading.size() - 1] = (char)255;
    d.write("shading.ppm", shading);
    ASSERT_TRUE(load());
    EXPECT_EQ(t.shading[0], 100);
    EXPECT_EQ(t.shading[9 * 9 * 3 - 1], 127);
    TrackDir out;
    ASSERT_TRUE(write_ground(&t, out.dir().c_str()));
    std::vector<uint8_t> full = out.read("shading.ppm");
    std::vector<uint8_t> half = out.read("shadingx2.ppm");
    std::string header = "P6\n9 9\n255\n";
    // A 9x9 picture with three bytes a pixel holds 243 bytes after the header.
    ASSERT_EQ(full.size(), header.size() + 243);
    ASSERT_EQ(half.size(), header.size() + 243);
    EXPECT_EQ(std::string(full.begin(), full.begin() + header.size()), header);
    EXPECT_EQ(full[header.size()], 200);
    EXPECT_EQ(half[header.size()], 100);
    EXPECT_EQ(full.back(), 254);
    EXPECT_EQ(half.back(), 127);
}

// Both shading files are present here. The base shading.ppm would give 200 / 2 = 100, so 90 shows
// that shadingx2.ppm was chosen and not halved again.
TEST_F(GroundTest, DoubledShadingFileWinsAndIsKeptAsItIs)
{
    write_small_ground(d, 2);
    d.write("shadingx2.ppm", ppm(9, 9, 90));
    ASSERT_TRUE(load());
    EXPECT_EQ(t.shading[5], 90);
}

TEST_F(GroundTest, ShadingFailures)
{
    struct Case {
        std::string file;
        const char *message;
    } cases[] = {
        {ppm(8, 9, 1), "Bad shading dimensions (8x9)"},
        {"P6\n9 9\n255\nshort", "Error reading shading"},
        {"not a picture at all", "Error reading shading"},
    };
    write_small_ground(d, 2);
    for (const Case &c : cases) {
        forget_messages();
        d.write("shading.ppm", c.file);
        EXPECT_FALSE(load()) << c.message;
        EXPECT_TRUE(recent_message(c.message)) << c.message;
        expect_empty();
    }
    std::filesystem::remove(d.path / "shading.ppm");
    forget_messages();
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("shading.ppm'"));
}

// Stored shadow is 255 minus the file byte, so white means none and 55 gives 200. The file is
// optional: write_small_ground makes none and its grounds still load.
TEST_F(GroundTest, ShadowsAreInverted)
{
    write_small_ground(d, 2);
    std::string shadows = pgm(9, 9, 255);
    shadows[shadows.size() - 1] = 55;
    d.write("shadows.pgm", shadows);
    ASSERT_TRUE(load());
    EXPECT_EQ(t.shadows[0], 0);
    EXPECT_EQ(t.shadows[80], 200);
}

TEST_F(GroundTest, WrongSizeShadowsFailWithALogLineOnly)
{
    write_small_ground(d, 2);
    d.write("shadows.pgm", pgm(10, 9, 255));
    EXPECT_FALSE(load());
    // The whole ring is searched, not just the default newest 8 lines, since the check is that the
    // message is absent.
    EXPECT_FALSE(recent_message("Bad shadow dimensions", message_ring_size));
    expect_empty();
    forget_messages();
    d.write("shadows.pgm", std::string("P5\n9 9\n255\nxx"));
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("Error reading shadows"));
}

// Five surfaces have indices 0 to 4, so byte 200 is lowered to 4 while 3 stays. Exponent 2 gives
// 4x4 tiles, which puts map[5] at column 1, row 1; position 2.5 divided by the tile size 2 lands
// there on both axes.
TEST_F(GroundTest, TileBytesPastTheLastSurfaceReadAsTheLast)
{
    write_small_ground(d, 2);
    d.write("tileinfo", std::string("addtile\naddtile\naddtile\naddtile\naddtile\n"));
    std::string map(16, '\0');
    map[5] = (char)200;
    map[6] = 3;
    d.write("tilemap", map);
    ASSERT_TRUE(load());
    EXPECT_EQ(t.tile_map[5], 4);
    EXPECT_EQ(t.tile_map[6], 3);
    EXPECT_EQ(surface_index_at(t, 2.5f, 2.5f), 4); // tile (1, 1), tiles are 2 ft
}

TEST_F(GroundTest, TileMapFailures)
{
    write_small_ground(d, 2);
    // One byte less than the 16 that 4x4 tiles need.
    d.write("tilemap", std::string(15, '\0'));
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("is too short"));
    expect_empty();
    std::filesystem::remove(d.path / "tilemap");
    forget_messages();
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("tilemap'"));
}

TEST_F(GroundTest, SurfaceSources)
{
    write_small_ground(d, 2);
    // Junk names no surface: the tile map would have nothing to point at.
    d.write("tileinfo", std::string("\x01\x02\xff\xfe garbage\0\0\nmore", 20));
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("No ground surfaces in '"));
    expect_empty();
    // Without tileinfo the old texturelist is read...
    std::filesystem::remove(d.path / "tileinfo");
    d.write("texturelist", std::string("dirt.png\nsand.png\n"));
    ASSERT_TRUE(load());
    EXPECT_EQ(t.surface_count, 2);
    // Names from texturelist gain a leading "@", while tileinfo names are written with it.
    EXPECT_STREQ(t.surfaces[1].texture_name, "@sand.png");
    EXPECT_EQ(t.surfaces[1].transition, (1 << 16) + (1 << 8));
    free_ground(&t);
    // ...and is required then.
    std::filesystem::remove(d.path / "texturelist");
    forget_messages();
    EXPECT_FALSE(load());
    EXPECT_TRUE(recent_message("texturelist'"));
}

TEST_F(GroundTest, RendererStepsRunInOrderAndAFailureFreesEverything)
{
    write_small_ground(d, 2);
    std::vector<std::string> calls;
    std::string failing;
    // Builds a seam that records its name and fails when that name is selected. The name is
    // captured by value because the parameter is gone once step returns; calls and failing are
    // captured by reference so that later changes to them are seen.
    auto step = [&](const char *name) {
        return [&, name](Terrain &) {
            calls.push_back(name);
            return failing != name;
        };
    };
    ground_seams.setup_render = [&](Terrain &tt, int method) {
        calls.push_back("setup");
        // The heights are there, the shading not yet.
        EXPECT_NE(tt.heights, nullptr);
        EXPECT_EQ(tt.surfaces, nullptr);
        return failing != "setup";
    };
    ground_seams.create_normal_texture = step("normals");
    ground_seams.create_low_detail_textures = step("low");
    ground_seams.create_ground_textures = step("textures");
    ground_seams.load_decals = [&](Terrain &tt, const char *) {
        calls.push_back("decals");
        EXPECT_NE(tt.tile_map, nullptr);
        return failing != "decals";
    };
    ground_seams.free_render = [&](Terrain &) { calls.push_back("free"); };
    ASSERT_TRUE(load());
    // The first "free" comes from the start of the load itself, before any step has run.
    std::vector<std::string> expected = {"free", "setup", "normals", "low", "textures", "decals"};
    EXPECT_EQ(calls, expected);
    // One failure at the first step, one in the middle and one at the last. The final call must be
    // "free" each time, so renderer state is released however far the load got.
    for (const char *f : {"setup", "low", "decals"}) {
        calls.clear();
        failing = f;
        EXPECT_FALSE(load()) << f;
        EXPECT_EQ(calls.back(), "free") << f;
        expect_empty();
    }
}

// This one surface brings in two textures. Ids are handed out from 1, and finding exactly 1 and 2
// shows that each was released once; sorting keeps the check independent of release order.
TEST_F(GroundTest, SurfaceTexturesAreReleasedWithTheGround)
{
    write_small_ground(d, 2);
    d.write("tileinfo", std::string("texture @a.png\nroost\naddtile\n"));
    unsigned next = 0;
    std::vector<unsigned> released;
    ground_seams.load_texture = [&](const char *) { return ++next; };
    ground_seams.release_texture = [&](unsigned tex) { released.push_back(tex); };
    ASSERT_TRUE(load());
    free_ground(&t);
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<unsigned>{1, 2}));
}

TEST_F(GroundTest, WriteThenLoadGivesTheSameGround)
{
    write_small_ground(d, 3); // 17x17
    d.write("tileinfo",
            std::string("texture @dirt.png\naddtile\ntexture @sand.png\naddtile\ntexture @grass.png\naddtile\n"));
    std::string map(64, '\0');
    for (int k = 0; k < 64; k++)
        map[k] = (char)(k % 3);
    d.write("tilemap", map);
    d.write("shadows.pgm", pgm(17, 17, 200));
    ASSERT_TRUE(load());
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++)
            set_height(t, col, row, std::sin(col * 0.7f) * 3 + row * 0.25f);
    EXPECT_EQ(t.change_flags, 7);
    // Copied before the save, so the reloaded heights are compared with what was set and not with
    // anything the save may have touched.
    std::vector<float> heights(t.heights, t.heights + t.side * t.side);

    TrackDir out;
    ASSERT_TRUE(write_ground(&t, out.dir().c_str()));
    // The save reshaded every changed vertex.
    for (int k = 0; k < t.side * t.side; k++)
        ASSERT_FALSE(bit_test(t.vertex_changed, k));
    // Taken after the save, because the save is what recomputes the shading that was written out.
    std::vector<uint8_t> shading(t.shading, t.shading + t.side * t.side * 3);
    // The reload needs surface definitions, and the comparison below needs the shadows, so the
    // test copies both files over itself.
    out.write("tileinfo", d.read("tileinfo"));
    out.write("shadows.pgm", d.read("shadows.pgm"));
    EXPECT_FALSE(out.exists("decals"));

    Terrain back{};
    ASSERT_TRUE(load_ground(&back, out.dir().c_str(), 0));
    ASSERT_EQ(back.side, t.side);
    EXPECT_FLOAT_EQ(back.spacing, t.spacing);
    EXPECT_NEAR(back.min_height, t.min_height, 1e-5f);
    EXPECT_NEAR(back.max_height, t.max_height, 1e-5f);
    // Heights are saved as 16-bit samples, so a reloaded height may be off by up to one step; a
    // range of 10 would give about 0.00015.
    float step = (t.max_height - t.min_height) / 65535;
    for (size_t k = 0; k < heights.size(); k++)
        ASSERT_NEAR(back.heights[k], heights[k], step) << k;
    // shadingx2.ppm is read back without loss.
    EXPECT_EQ(std::vector<uint8_t>(back.shading, back.shading + shading.size()), shading);
    EXPECT_EQ(std::vector<uint8_t>(back.tile_map, back.tile_map + 64), std::vector<uint8_t>(map.begin(), map.end()));
    EXPECT_EQ(std::vector<uint8_t>(back.shadows, back.shadows + 289), std::vector<uint8_t>(t.shadows, t.shadows + 289));
    EXPECT_EQ(back.surface_count, 3);
    EXPECT_EQ(back.change_flags, 0);
    // The fixture frees only t.
    free_ground(&back);
}

// All heights are equal, so scaling samples by the span between lowest and highest would divide by
// zero; the picture must hold zeros instead.
TEST_F(GroundTest, WritingAFlatFieldDividesByNothing)
{
    write_small_ground(d, 2);
    ASSERT_TRUE(load());
    TrackDir out;
    ASSERT_TRUE(write_ground(&t, out.dir().c_str()));
    Image image;
    ASSERT_TRUE(read_png_grey16_file(out.file("terrain.png").c_str(), &image));
    ASSERT_EQ(image.samples16.size(), 81u);
    for (uint16_t v : image.samples16)
        EXPECT_EQ(v, 0);
}

// Writing goes through two seams, one giving the count and one producing the text. The case
// without decals is covered by WriteThenLoadGivesTheSameGround, which sets no seams and expects no
// decals file.
TEST_F(GroundTest, DecalsAreWrittenOnlyWhenThereAreSome)
{
    write_small_ground(d, 2);
    ASSERT_TRUE(load());
    int count = 1;
    ground_seams.decal_count = [&](const Terrain &) { return count; };
    ground_seams.write_decals = [](const Terrain &, DataStream *s) {
        return put_format(s, "[%f %f] %f %f %f %s\n", 1.0, 2.0, 0.5, 3.0, 1.0, "@mark.png") > 0;
    };
    TrackDir out;
    ASSERT_TRUE(write_ground(&t, out.dir().c_str()));
    std::vector<uint8_t> decals = out.read("decals");
    EXPECT_EQ(std::string(decals.begin(), decals.end()), "[1.000000 2.000000] 0.500000 3.000000 1.000000 @mark.png\n");
}

TEST_F(GroundTest, UnwritableDirectoryStopsTheSave)
{
    write_small_ground(d, 2);
    ASSERT_TRUE(load());
    d.write("plainfile", std::string("x"));
    // A path below a regular file cannot be opened by any user, whereas a permission-based setup
    // would not stop root.
    std::string bad = d.file("plainfile") + "/track";
    EXPECT_FALSE(write_ground(&t, bad.c_str()));
    EXPECT_TRUE(recent_message("Can't open 'terrain.hf'"));
}

} // namespace
