// Under a display (Xvfb): the bike's polished parts carry a reflection of the
// track's environment picture: looked at from in front, the fork changes when
// the picture changes, and not at all with reflections switched off.
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "formats/image.h"
#include "gl_scene/scene_fixture.h"
#include "render/model.h"
#include "track/lighting.h"
#include "track/statue.h"

namespace
{

int changed(const Frame &a, const Frame &b)
{
    int n = 0;
    for (int y = 0; y < view_height; y++)
        for (int x = 0; x < view_width; x++)
            n += !near_colour(a.at(x, y), b.at(x, y), 10);
    return n;
}

// A view drawn (by the caller, who swaps after reading it back) with the
// track's environment picture and with another, each with reflections on and
// off; the other picture's frame is saved to the PNG the variable names, if set.
struct Reflections {
    Frame plain, other, off, off_plain;
};

Reflections draw_with_two_pictures(const std::function<Frame()> &draw, const char *png_variable)
{
    const char *kept = lighting.sky[sky_environment];
    int setting = settings.reflections.index;
    Reflections f;
    f.plain = draw();
    lighting.sky[sky_environment] = "@sky-u.ppm"; // a different picture to reflect
    f.other = draw();
    settings.reflections.index = 0;
    f.off = draw();
    lighting.sky[sky_environment] = kept;
    f.off_plain = draw();
    settings.reflections.index = setting;
    if (const char *png = getenv(png_variable))
        write_png_rgb(png, view_width, view_height, f.other.rows.data());
    return f;
}

} // namespace

TEST_F(SceneOnGameData, ReflectivePartsShowTheEnvironmentPicture)
{
    Bike *bike = slot_bike(race.local_slot);
    ASSERT_TRUE(bike);
    const Model *fork = (const Model *)bike->resources.models[bike_model_steering];
    ASSERT_TRUE(fork);
    EXPECT_TRUE(fork->environment_mapped) << "the stanchions are polished";
    // From in front and to the right of the steering head, looking at the fork.
    const dReal *r = dBodyGetRotation(bike->bodies[body_frame]);
    const dReal *head = dBodyGetPosition(bike->bodies[body_steering]);
    float target[3] = {(float)head[0], (float)head[1] - 0.6f, (float)head[2]};
    float eye[3] = {target[0] - 2.5f * (float)r[2] + 2.5f * (float)r[0], target[1] + 0.2f,
                    target[2] - 2.5f * (float)r[10] + 2.5f * (float)r[8]};
    Bike *bikes[1] = {bike};
    SceneView v{};
    v.fov = 60;
    v.width = view_width, v.height = view_height;
    v.bikes = bikes, v.bike_count = 1;
    look_at(&v, eye, target);

    Reflections f = draw_with_two_pictures([&] { return draw_and_swap(v); }, "TRIALTO_REFLECTION_PNG");
    EXPECT_GT(changed(f.plain, f.other), 20) << "the fork shows the picture it reflects";
    EXPECT_LT(changed(f.plain, f.other), view_width * view_height / 4) << "and only the polished parts change";
    EXPECT_EQ(changed(f.off, f.off_plain), 0) << "without reflections the picture does not matter";
}

// The glossy barrier blocks of the stadium tracks carry the same reflection;
// here one stands in for a hay bale of the default track.
TEST_F(SceneOnGameData, ReflectiveStatuesShowTheEnvironmentPicture)
{
    int bale = statue_named("haybale");
    ASSERT_GE(bale, 0);
    Statue &s = statues.items[bale];
    // From a few feet off the bale's side, a little above it.
    float target[3] = {s.position[0], s.position[1] + 0.9f, s.position[2]};
    float eye[3] = {target[0] + 4 * s.orientation[0] + 1.5f * s.orientation[2], target[1] + 1.2f,
                    target[2] + 4 * s.orientation[6] + 1.5f * s.orientation[8]};
    SceneView v{};
    v.fov = 60;
    v.width = view_width, v.height = view_height;
    look_at(&v, eye, target);
    draw_view(v); // loads the statue's model
    swap_frame(window);
    Model *bale_model = s.model;
    s.model = load_model("@tuffblock.jm");
    ASSERT_NE(s.model, nullptr);
    EXPECT_TRUE(s.model->environment_mapped);

    Reflections f = draw_with_two_pictures([&] { return draw_and_swap(v); }, "TRIALTO_STATUE_PNG");
    s.model = bale_model;
    EXPECT_GT(changed(f.plain, f.other), 20) << "the block shows the picture it reflects";
    EXPECT_EQ(changed(f.off, f.off_plain), 0) << "without reflections the picture does not matter";
}
