#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "core/datafile.h"
#include "core/messages.h"
#include "formats/shape.h"
#include "render/model.h"

namespace
{

const char *triangle_jm = "JM1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

// The counter is raised before it is returned, so the first handle is 1 and 0 keeps its meaning of
// no display list.
int compiled = 0;
unsigned fake_compile(const ModelPart &)
{
    return ++compiled;
}
void fake_destroy(unsigned) {}

// A game directory of our own, with QZ_HOME pointing at it and the roots rebuilt.
struct GameData : ::testing::Test {
    std::filesystem::path dir;
    // Copied when the fixture is constructed, which is before SetUp installs the fakes.
    ModelBackend saved = model_backend;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the XXXXXX, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/trialto_models_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir / "game");
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        setenv("QZ_HOME", (dir / "game").c_str(), 1);
        reset_data_roots();
        model_backend = ModelBackend{fake_compile, fake_destroy};
        compiled = 0;
    }
    void TearDown() override
    {
        // Must come before the backend is restored: the handles were made by fake_compile and
        // would mean nothing to the real destroy function.
        delete_models(true);
        clear_shape_cache();
        model_backend = saved;
        reset_data_roots();
        unsetenv("QZ_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Creates subdirectories for names such as skins/450_frame-tall.jm. The temporary stream is
    // closed at the end of its statement, so the file is complete before the test loads it.
    void write(const std::string &name, const std::string &text)
    {
        std::filesystem::path path = dir / "game" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

} // namespace

// The number after _lod is an exponent: 5 gives 2^5 = 32 and 6 gives 64, and the levels come out
// nearest first although lod6 was written first. Comparing addresses shows that select_level
// returns the model's own parts and no copy.
TEST_F(GameData, LodFilesBecomeVariantsSwitchingAtPowersOfTwo)
{
    write("statue.jm", triangle_jm);
    write("statue_lod6.jm", triangle_jm);
    write("statue_lod5.jm", triangle_jm);
    write("statuette_lod3.jm", triangle_jm); // another stem
    Model *m = load_model("@statue.jm");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->levels.size(), 2u);
    EXPECT_FLOAT_EQ(m->levels[0].distance, 32);
    EXPECT_FLOAT_EQ(m->levels[1].distance, 64);

    // At detail 50 the scale is 1 and the offset 0: the switch distances hold as they are.
    EXPECT_EQ(&select_level(*m, 10, 50), &m->parts);
    EXPECT_EQ(&select_level(*m, 40, 50), &m->levels[0].parts);
    EXPECT_EQ(&select_level(*m, 100, 50), &m->levels[1].parts);
    EXPECT_EQ(&select_level(*m, 1000, 100), &m->parts);
    // Low detail switches much earlier: scale (90·0.02)³ and offset 50.
    EXPECT_EQ(&select_level(*m, 1, 10), &m->levels[0].parts);
    // The scale is 1.8³ = 5.832, so a distance of 3 counts as 3 · 5.832 + 50 = 67.5, past 64. The
    // distance of 1 above counts as 55.8, between 32 and 64.
    EXPECT_EQ(&select_level(*m, 3, 10), &m->levels[1].parts);
}

TEST_F(GameData, TheTableSharesModelsAndWarnsOnCaseMismatch)
{
    write("Bike.jm", triangle_jm);
    Model *a = load_model("@Bike.jm");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(load_model("@Bike.jm"), a);
    EXPECT_EQ(loaded_model_count(), 1);
    EXPECT_EQ(load_model("@bike.jm"), a);
    EXPECT_EQ(std::string(message_line(0)), "Warning: case mismatch on '@bike.jm'");
    EXPECT_EQ(load_model("@missing.jm"), nullptr);
    delete_models(true);
    EXPECT_EQ(loaded_model_count(), 0);
}

// Skinning changes a part's positions from pose to pose, and a list compiled once would freeze
// them. A part with bones therefore keeps handle 0.
TEST_F(GameData, DisplayListsForStaticPartsOnly)
{
    write("v0.jm", "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    write("skinned.jm", "JM2\n1 rider\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 1\n1 0 0 0 0 1 1 0 1\n"
                        "0 1 0 0 0 1 0 1 1\n0 1 2\n");
    Model *v0 = load_model("@v0.jm");
    Model *skinned = load_model("@skinned.jm");
    ASSERT_TRUE(v0 && skinned);
    EXPECT_NE(v0->parts[0].display_list, 0u);
    EXPECT_EQ(skinned->parts[0].display_list, 0u);
}

// One dash suffix on the texture, as in -red, selects no variant. With two, the first one names
// it: 450-tall-red turns 450_frame into 450_frame-tall, and a suffix the model already has, such
// as -old, is replaced. The result carries neither '@' nor directory, because the file may lie
// beside the model or beside the texture.
TEST_F(GameData, VariantsAreFoundNextToTheModelOrTheTexture)
{
    EXPECT_EQ(model_variant_file("@450sxfv2016_frame.jm", "@450sxfv2016.png"), "450sxfv2016_frame.jm");
    EXPECT_EQ(model_variant_file("@450sxfv2016_frame.jm", "@450sxfv2016-red.png"), "450sxfv2016_frame.jm");
    EXPECT_EQ(model_variant_file("@bikes/450_frame.jm", "@skins/450-tall-red.png"), "450_frame-tall.jm");
    EXPECT_EQ(model_variant_file("@450_frame-old.jm", "@450-tall-red.png"), "450_frame-tall.jm");

    write("skins/450_frame-tall.jm", triangle_jm);
    EXPECT_NE(load_model_variant("@bikes/450_frame.jm", "@skins/450-tall-red.png", true), nullptr);
    EXPECT_EQ(load_model_variant("@bikes/450_frame.jm", "@skins/450-short-red.png", true), nullptr);
    EXPECT_EQ(std::string(message_line(0)),
              "Warning: Can't load @bikes/450_frame-short.jm or @skins/450_frame-short.jm");
    // Model and texture share a directory here, so the warning names one path instead of two.
    EXPECT_EQ(load_model_variant("@450_frame.jm", "@450-short-red.png", true), nullptr);
    EXPECT_EQ(std::string(message_line(0)), "Warning: Can't load @450_frame-short.jm");
    show_message("marker");
    EXPECT_EQ(load_model_variant("@450_frame.jm", "@450-short-red.png", false), nullptr);
    EXPECT_EQ(std::string(message_line(0)), "marker");
}

// The bounding radius is the largest distance of a centre from the origin plus that sphere's
// radius: 0.25, 1 + 0.5 = 1.5 and 0.5 + 0.5 = 1 give 1.5. Deleting the file proves that the second
// load comes from the cache. Each caller frees its own copy.
TEST_F(GameData, ShapesAreCachedAndEachUserGetsACopy)
{
    write("three.shp", "3\n0 0 0 0.25 1 2500 250\n0 1 0 0.5 1 2500 250\n0.5 0 0 0.5 0.8 2000 200\n");
    Shape *a = load_shape("@three.shp");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->spheres.size(), 3u);
    EXPECT_FLOAT_EQ(a->bounding_radius, 1.5f);
    EXPECT_FLOAT_EQ(a->spheres[2].friction, 0.8f);
    EXPECT_FLOAT_EQ(a->spheres[2].damping, 200);
    EXPECT_EQ(a->world_centres.size(), 9u);
    std::filesystem::remove(dir / "game" / "three.shp");
    Shape *b = load_shape("@three.shp"); // from the cache
    ASSERT_NE(b, nullptr);
    a->world_centres[0] = 7;
    EXPECT_EQ(b->world_centres[0], 0);
    free_shape(a);
    free_shape(b);
    EXPECT_EQ(load_shape("@none.shp"), nullptr);
}

// A failed parse leaves no spheres behind, even when the first one was complete. A count of 0 is
// valid and gives a radius of 0.
TEST(ShapeRead, MalformedShapesYieldNothing)
{
    const char *cases[] = {
        "",
        "x",
        "-1\n",
        "2\n0 0 0 1 1 1 1\n",          // one sphere short
        "1\n0 0 0 1 1 1\n",            // a number short
        "1\n0 0 inf 1 1 1 1\n",        // not finite
        "2147483647\n0 0 0 1 1 1 1\n", // absurd count
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        Shape s{};
        EXPECT_FALSE(parse_shape(text, strlen(text), "bad.shp", &s));
        EXPECT_TRUE(s.spheres.empty());
    }
    Shape empty{};
    EXPECT_TRUE(parse_shape("0\n", 2, "empty.shp", &empty));
    EXPECT_EQ(empty.bounding_radius, 0);
}

TEST_F(GameData, AMalformedShapeFileIsReported)
{
    write("bad.shp", "2\n0 0 0 1 1 1 1\n");
    EXPECT_EQ(load_shape("@bad.shp"), nullptr);
    EXPECT_EQ(std::string(message_line(0)), "Warning: can't read shape file @bad.shp");
}
