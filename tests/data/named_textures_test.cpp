// Every picture the generated tracks name outside their scenery files is in
// the generated data: the ground surfaces' pictures, the decals with their
// normal and specular maps, and the lens flares' elements.
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "core/datafile.h"
#include "formats/image.h"
#include "render/terrain.h"
#include "support/game_data_home.h"
#include "track/ground.h"
#include "track/lighting.h"
#include "track/terrain.h"

namespace
{

class NamedTextures : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { home = enter_game_data_home("named_textures"); }
    static void TearDownTestSuite() { leave_game_data_home(home); }
    void SetUp() override
    {
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
    }
    static inline std::string home;
};

std::string text_of(const std::string &name)
{
    DataStream *s = open_data(name.c_str(), "rb");
    if (!s)
        return "";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = get_block(s, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    close_data(s);
    return out;
}

} // namespace

TEST_F(NamedTextures, TracksNameOnlyPicturesTheDataHolds)
{
    for (const char *dir : {"zaroviruru", "tarvisko"}) {
        SCOPED_TRACE(dir);
        std::string path = std::string("@") + dir;
        std::set<std::string> names, decal_pictures;
        // Decals: one per line, in the form the ground load reads.
        std::string decals = text_of(path + "/decals");
        EXPECT_FALSE(decals.empty());
        int lines = 0;
        for (size_t at = 0; at < decals.size();) {
            size_t end = decals.find('\n', at);
            std::string line = decals.substr(at, end - at);
            at = end == std::string::npos ? decals.size() : end + 1;
            float x, z, angle, a, b;
            char name[1024];
            ASSERT_EQ(sscanf(line.c_str(), "[ %f %f ] %f %f %f %1023s", &x, &z, &angle, &a, &b, name), 6) << line;
            names.insert(name);
            decal_pictures.insert(name);
            lines++;
        }
        EXPECT_EQ(lines, 2);
        // With ground shaders a decal brings its normal and specular maps, the
        // picture's size so that they line up with it.
        for (const std::string &decal : decal_pictures) {
            Image picture;
            ASSERT_TRUE(read_image_file(decal.c_str(), &picture)) << decal;
            for (const char *suffix : {"_tnorm", "_tspec"}) {
                std::string map = decal_map_name(decal.c_str(), suffix);
                ASSERT_FALSE(map.empty()) << decal << " has no " << suffix << " map";
                Image image;
                EXPECT_TRUE(read_image_file(map.c_str(), &image)) << map;
                EXPECT_EQ(image.width, picture.width) << map;
                EXPECT_EQ(image.height, picture.height) << map;
            }
        }
        // Ground surfaces, read headless.
        Terrain t{};
        ASSERT_TRUE(load_ground(&t, path.c_str(), 0));
        for (int i = 0; i < t.surface_count; i++)
            if (t.surfaces[i].texture_name[0])
                names.insert(t.surfaces[i].texture_name);
        free_ground(&t);
        read_lighting((path + "/lighting").c_str());
        for (int f = 0; f < lighting.flare_count; f++)
            for (const FlareElement &e : lighting.flares[f].elements)
                if (e.texture)
                    names.insert(e.texture);
        reset_lighting(&lighting);
        EXPECT_GT(names.size(), 3u);
        for (const std::string &n : names) {
            Image image;
            EXPECT_TRUE(read_image_file(n.c_str(), &image)) << n;
        }
    }
}
