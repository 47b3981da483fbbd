/*
 * Checks how a bike's textures, models and number plate are picked from its model's defaults and
 * the rider's choices. Fake loaders stand in for the real ones and answer from a FakeData object,
 * which also records what the plate was drawn with. A test edits that data, prepares the graphics
 * and compares the result with the handles the fakes must have given. The loader table and the
 * hooks are shared by the whole process, so they are saved before a test replaces them and put
 * back afterwards.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/bike_files.h"
#include "render/model.h"
#include "render/texture.h"
#include "sim/bike.h"
#include "sim/world.h"

namespace
{

// Files that exist in the fake data, and what the loaders were asked for.
struct FakeData {
    std::set<std::string> textures;
    std::set<std::string> models; // "model file|texture"
    std::map<std::string, std::string> info;
    std::vector<std::string> texture_requests;
    std::string plate_text;
    float plate_background[3], plate_foreground[3];
    int plate_size = 0;
    // Every successful model load returns this one object, so the tests can tell a found model
    // from a missing one, but not which file it came from.
    Model model;
};
// The loaders are plain functions with no context argument and reach the running test's data
// through this pointer. It is valid only between SetUp and TearDown.
FakeData *fake;

unsigned ids(const std::string &name)
{
    return (unsigned)(std::hash<std::string>{}(name) % 100000) + 1;
}

unsigned fake_texture(const char *name)
{
    fake->texture_requests.push_back(name);
    return fake->textures.count(name) ? ids(name) : 0;
}

// The loader receives only a handle, so this hashes each known name again to find the matching
// one. The returned text belongs to the map and lasts only while its entry is left alone.
const char *fake_info(unsigned texture)
{
    for (auto &[name, text] : fake->info)
        if (ids(name) == texture)
            return text.c_str();
    return "";
}

// A model exists only as a pair of file and texture, so the same frame file can load with the
// default texture and fail with a chosen one.
Model *fake_model(const char *file, const char *texture, bool)
{
    return fake->models.count(std::string(file) + "|" + texture) ? &fake->model : nullptr;
}

// Keeps the arguments for the tests to look at and returns a fixed handle, 77, that they can
// recognise later.
unsigned fake_plate(int width, int height, const char *text, const float bg[3], const float fg[3])
{
    fake->plate_text = text;
    fake->plate_size = width * height;
    std::copy_n(bg, 3, fake->plate_background);
    std::copy_n(fg, 3, fake->plate_foreground);
    return 77;
}

// Never fails, whatever it is asked for. The suffix makes the handle differ from that of the
// texture itself.
unsigned fake_map(const char *, const char *texture)
{
    return ids(std::string(texture) + "_map");
}

struct BikeFilesTest : ::testing::Test {
    FakeData data;
    // Copied while the fixture is being constructed, which is before SetUp installs the fakes.
    BikeFileLoaders saved = bike_file_loaders;
    const BikeModel &m = *find_model("450sxf(2018)");

    void SetUp() override
    {
        fake = &data;
        bike_file_loaders = {fake_texture, fake_info, fake_model, fake_plate, fake_map, fake_map};
        for (const char *t : {m.bike_texture, m.wheel_texture, m.rider_texture, m.head_texture})
            data.textures.insert(t);
        // Each part is registered with the texture it is loaded with: these six with the bike's,
        // the wheels with their own, the number and bodies with the rider's, and the head with its
        // own.
        for (const char *f : {m.frame_model, m.side_plates_model, m.steering_model, m.front_plate_model,
                              m.lower_fork_model, m.swingarm_model})
            data.models.insert(std::string(f) + "|" + m.bike_texture);
        data.models.insert(std::string(m.front_wheel_model) + "|" + m.wheel_texture);
        data.models.insert(std::string(m.rear_wheel_model) + "|" + m.wheel_texture);
        for (const char *f : {m.number_model, m.body_model, m.body_fp_model})
            data.models.insert(std::string(f) + "|" + m.rider_texture);
        data.models.insert(std::string(m.head_model) + "|" + m.head_texture);
    }
    void TearDown() override
    {
        bike_file_loaders = saved;
        fake = nullptr;
    }
};

} // namespace

TEST_F(BikeFilesTest, WithoutChoicesEverythingComesFromTheModelsDefaults)
{
    BikeGraphics g;
    // All entries are null, and null means that nothing was chosen.
    const char *none[bike_texture_count] = {};
    prepare_bike_graphics(m, "123456789", none, &g);
    for (Model *model : g.models)
        EXPECT_EQ(model, &data.model);
    EXPECT_STREQ(g.texture_names[bike_texture_bike], "@450sxfv2016.png");
    EXPECT_STREQ(g.texture_names[bike_texture_wheels], "@wheels.png");
    EXPECT_EQ(g.textures[bike_texture_head], ids("@rider_head.png"));
    EXPECT_EQ(g.normal_maps[bike_texture_rider], ids("@rider_body.png_map"));
    // Nine characters asked for, seven drawn, on a 128 x 128 plate.
    EXPECT_STREQ(g.number, "1234567");
    EXPECT_EQ(data.plate_text, "1234567");
    EXPECT_EQ(data.plate_size, 128 * 128);
    EXPECT_EQ(g.number_plate, 77u);
    EXPECT_FLOAT_EQ(data.plate_background[0], 1);
    EXPECT_FLOAT_EQ(data.plate_foreground[2], 0);
}

TEST_F(BikeFilesTest, AChosenTextureIsUsedWhenItAndTheFrameLoad)
{
    data.textures.insert("@450sxfv2016-red.png");
    // The texture alone is not enough for the choice to be kept. The frame must load with it too,
    // so the bike's parts are registered a second time under the red name.
    for (const char *f : {m.frame_model, m.side_plates_model, m.steering_model, m.front_plate_model, m.lower_fork_model,
                          m.swingarm_model})
        data.models.insert(std::string(f) + "|@450sxfv2016-red.png");
    data.info["@450sxfv2016-red.png"] = "[numberbackground:1,0,0]";
    // The third entry is the bike and the fourth the wheels. The first two stay null and keep
    // their defaults.
    const char *chosen[bike_texture_count] = {nullptr, nullptr, "@450sxfv2016-red.png", "@missing-wheels.png"};
    BikeGraphics g;
    prepare_bike_graphics(m, "7", chosen, &g);
    EXPECT_STREQ(g.texture_names[bike_texture_bike], "@450sxfv2016-red.png");
    EXPECT_EQ(g.textures[bike_texture_bike], ids("@450sxfv2016-red.png"));
    EXPECT_STREQ(g.texture_names[bike_texture_wheels], "@wheels.png"); // the missing choice falls back
    EXPECT_EQ(g.models[bike_model_front_wheel], &data.model);
    const uint8_t red[3] = {255, 0, 0}, black[3] = {0, 0, 0};
    EXPECT_EQ(memcmp(g.plate_background, red, 3), 0);
    EXPECT_EQ(memcmp(g.plate_foreground, black, 3), 0);
    // The default white would give 1 here, so a 0 in green proves that the tag's colour reached
    // the plate drawing and not just the stored bytes.
    EXPECT_FLOAT_EQ(data.plate_background[1], 0);
}

TEST_F(BikeFilesTest, AChosenTextureWhoseFrameIsMissingFallsBackToTheDefault)
{
    // Only the texture is added and no model is paired with it, so the frame cannot load and the
    // choice must be dropped as a whole.
    data.textures.insert("@450sxfv2016-tall-red.png");
    const char *chosen[bike_texture_count] = {nullptr, nullptr, "@450sxfv2016-tall-red.png", nullptr};
    BikeGraphics g;
    prepare_bike_graphics(m, "7", chosen, &g);
    EXPECT_STREQ(g.texture_names[bike_texture_bike], "@450sxfv2016.png");
    EXPECT_EQ(g.models[bike_model_swingarm], &data.model);
}

TEST_F(BikeFilesTest, MissingDefaultsLeaveTexturesAndModelsEmpty)
{
    data.textures.clear();
    data.models.clear();
    BikeGraphics g;
    const char *none[bike_texture_count] = {};
    prepare_bike_graphics(m, nullptr, none, &g);
    for (Model *model : g.models)
        EXPECT_EQ(model, nullptr);
    for (unsigned t : g.textures)
        EXPECT_EQ(t, 0u);
    // The fake map loader always returns a nonzero handle, so zeros here mean that no map is kept
    // for a texture that failed to load.
    for (unsigned t : g.normal_maps)
        EXPECT_EQ(t, 0u);
    EXPECT_STREQ(g.number, "");
}

TEST(PlateColours, TagsInTheTextureInfo)
{
    struct Case {
        const char *info;
        uint8_t background[3];
        uint8_t foreground[3];
    };
    // Components are limited to 0..1, scaled by 255 and cut to a whole number: 2 gives 255, -1
    // gives 0, and 0.5 gives 127.5, stored as 127. Not-a-number ends up as 0. Spaces after the
    // colon and commas are accepted, and a tag may follow other text.
    const Case cases[] = {
        {"", {255, 255, 255}, {0, 0, 0}},
        {nullptr, {255, 255, 255}, {0, 0, 0}},
        {"[numberbackground:1,0,0]", {255, 0, 0}, {0, 0, 0}},
        {"[numberforeground:2,0.5,-1]", {255, 255, 255}, {255, 127, 0}},
        {"[numberforeground:0.5,0.5]", {255, 255, 255}, {0, 0, 0}}, // two numbers keep the default
        {"made by hand\n[numberbackground:0,0,1] [numberforeground:1,1,0]", {0, 0, 255}, {255, 255, 0}},
        {"[numberbackground: 0.2, 0.4, 0.6]", {51, 102, 153}, {0, 0, 0}},
        {"[numberbackground:nan,0,0]", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info ? c.info : "(null)");
        uint8_t bg[3], fg[3];
        plate_colours(c.info, bg, fg);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(bg[i], c.background[i]);
            EXPECT_EQ(fg[i], c.foreground[i]);
        }
    }
}

TEST(PlateNumber, CutToSevenCharacters)
{
    // One byte more than the longest number, for the terminating zero.
    char out[plate_number_length + 1];
    plate_number("123456789", out);
    EXPECT_STREQ(out, "1234567");
    plate_number("42", out);
    EXPECT_STREQ(out, "42");
    plate_number(nullptr, out);
    EXPECT_STREQ(out, "");
}

TEST_F(BikeFilesTest, BuildingABikeFillsItsResourcesThroughTheInstalledHooks)
{
    // Installing replaces process-wide hooks. The fake loaders from SetUp stay in place beneath
    // them, so the bike is built from the fake data.
    BikeSeams saved_seams = bike_seams;
    install_bike_files();
    create_physics_world();
    Bike *bike = create_bike("no such bike", 3, "987654321", nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(bike->model.model_name, "kx250f(2018)");
    EXPECT_STREQ(data.plate_text.c_str(), "9876543");
    EXPECT_EQ(bike->resources.number_plate, 77u);
    EXPECT_EQ(bike->resources.textures[bike_texture_wheels], ids("@wheels.png"));
    EXPECT_EQ(bike->resources.models[bike_model_frame], nullptr); // the fake data holds only the 450's models
    // The head is found because the fallback model names the same head file and texture as the
    // 450.
    EXPECT_EQ(bike->resources.models[bike_model_head], &data.model);
    TextureBackend saved_textures = texture_backend;
    // A static can be used in the lambda without a capture. It keeps its value if the test is
    // repeated in one process, hence the reset below.
    static unsigned destroyed;
    destroyed = 0;
    texture_backend.destroy = [](unsigned t) { destroyed = t; };
    // Must run while the replaced destroy function is in place. The variable holds only the last
    // handle destroyed, which has to be the plate's.
    destroy_bike(bike);
    EXPECT_EQ(destroyed, 77u);
    texture_backend = saved_textures;
    destroy_physics_world();
    bike_seams = saved_seams;
}
