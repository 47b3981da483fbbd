// Under a display (Xvfb): the start-line decal of the default track seen from
// straight above, with decals shown and hidden; and the decals written back
// in the form they were read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "core/console.h"
#include "core/datafile.h"
#include "formats/image.h"
#include "gl_scene/scene_fixture.h"
#include "track/ground.h"

namespace
{

// Looking straight down at (x, z) from `above` feet over the ground, the
// picture's rows along (sin, cos) of the angle.
SceneView view_down(float x, float z, float above, float angle)
{
    SceneView v{};
    v.fov = 90;
    v.width = view_width, v.height = view_height;
    v.eye[0] = x, v.eye[1] = terrain_height(terrain, x, z) + above, v.eye[2] = z;
    float sa = std::sin(angle), ca = std::cos(angle);
    const float columns[3][3] = {{sa, 0, ca}, {ca, 0, -sa}, {0, 1, 0}}; // right, up, backward
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            v.rotation[i][j] = columns[j][i];
    return v;
}

int brightness(Rgb p)
{
    return p.r + p.g + p.b;
}

} // namespace

TEST_F(SceneOnGameData, StartLineDecalShowsWhereItLies)
{
    ASSERT_TRUE(terrain.render);
    const auto &decals = terrain.render->decals;
    ASSERT_EQ(decals.size(), 2u);
    EXPECT_EQ(decals[0].name, "@decal_line.png");
    EXPECT_EQ(decals[1].name, "@decal_finish.png");
    const GroundDecal &line = decals[0];
    SceneView v = view_down(line.x, line.z, 8, line.angle);

    console.hide_decals = true;
    repaint_all_ground(terrain);
    Frame hidden = draw_view(v);
    swap_frame(window);
    console.hide_decals = false;
    repaint_all_ground(terrain);
    Frame shown = draw_view(v);
    swap_frame(window);
    EXPECT_GT(terrain.render->decals_painted, 0);

    if (const char *png = getenv("TRIALTO_DECAL_PNG"))
        write_png_rgb(png, view_width, view_height, shown.rows.data());
    // The line crosses the middle of the picture, lighter than the dirt.
    int lighter = 0, middle = 0;
    for (int y = 0; y < view_height; y++)
        for (int x = 0; x < view_width; x++)
            if (brightness(shown.at(x, y)) > brightness(hidden.at(x, y)) + 60) {
                lighter++;
                middle += std::abs(y - view_height / 2) < 12;
            }
    EXPECT_GT(lighter, view_width * 2);
    EXPECT_GT(middle, lighter / 2) << "the lighter pixels lie along the decal";
    Rgb centre = shown.at(view_width / 2, view_height / 2);
    EXPECT_GT(brightness(centre), brightness(hidden.at(view_width / 2, view_height / 2)) + 60);
}

TEST_F(SceneOnGameData, DecalsAreWrittenAsTheyWereRead)
{
    std::string path = home + "/decals.out";
    DataStream *s = open_data(path.c_str(), "wb");
    ASSERT_TRUE(s);
    EXPECT_TRUE(write_decals(terrain, s));
    close_data(s);
    FILE *f = fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    for (const GroundDecal &d : terrain.render->decals) {
        float x, z, angle, a, b;
        char name[1024];
        ASSERT_EQ(fscanf(f, "[ %f %f ] %f %f %f %1023s\n", &x, &z, &angle, &a, &b, name), 6);
        EXPECT_NEAR(x, d.x, 1e-3f);
        EXPECT_NEAR(z, d.z, 1e-3f);
        EXPECT_NEAR(angle, d.angle, 1e-5f);
        EXPECT_NEAR(a, d.width, 1e-5f);
        EXPECT_NEAR(b, d.length_factor, 1e-5f);
        EXPECT_EQ(d.name, name);
    }
    fclose(f);
    EXPECT_EQ(ground_seams.decal_count(terrain), 2);
}

TEST_F(SceneOnGameData, DecalBoundsCoverTheTurnedRectangle)
{
    // 10 wide, 2 long, turned a quarter: the width runs along x.
    GroundDecal d{"", nullptr, 50, 60, (float)M_PI / 2, 10, 0.2f, 1, 0};
    float x0, z0, x1, z1;
    decal_bounds(d, &x0, &z0, &x1, &z1);
    EXPECT_NEAR(x0, 45, 1e-4f);
    EXPECT_NEAR(x1, 55, 1e-4f);
    EXPECT_NEAR(z0, 59, 1e-4f);
    EXPECT_NEAR(z1, 61, 1e-4f);
}
