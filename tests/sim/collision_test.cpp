#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/datafile.h"
#include "sim/collision.h"
#include "sim/collision_shape.h"
#include "sim_fixture.h"

namespace
{

Torus wheel_at(double x, double y, double z)
{
    return {{x, y, z}, {1, 0, 0}, 0.833333, 0.333333};
}

GroundTriangle flat_triangle(double y)
{
    return {{{0, y, 0}, {0, y, 4}, {4, y, 0}}};
}

} // namespace

TEST_F(BikeTest, AWheelOnFlatGroundTouchesOnceWithTheTyreSquash)
{
    ContactHit hit = wheel_against_ground(ground, wheel_at(10.3, 1.09, 20.7));
    ASSERT_TRUE(hit.found);
    EXPECT_NEAR(hit.depth, 0.0767, 1e-4);
    EXPECT_NEAR(hit.normal.x, 0, 1e-9);
    EXPECT_NEAR(hit.normal.y, 1, 1e-9);
    EXPECT_NEAR(hit.normal.z, 0, 1e-9);
    EXPECT_NEAR(hit.point.y, 1.09 - 0.833333 - 0.333333, 1e-6);
    EXPECT_NEAR(hit.point.z, 20.7, 1e-6);
}

TEST(TorusTriangle, CasesAboveAcrossAndBelowThePlane)
{
    GroundTriangle tri = flat_triangle(0);
    struct Case {
        const char *name;
        double centre_y;
        double depth;
    } cases[] = {
        {"A: lowest point above the plane", 1.0, 0.333333 - (1.0 - 0.833333)},
        {"B: circle crosses the plane", 0.5, 0.333333 + (0.833333 - 0.5)},
        {"C: whole circle below", -1.0, 2 * 0.833333},
    };
    for (const Case &c : cases) {
        ContactHit hit = torus_against_triangle(wheel_at(1, c.centre_y, 1), tri);
        ASSERT_TRUE(hit.found) << c.name;
        EXPECT_NEAR(hit.depth, c.depth, 1e-6) << c.name;
        EXPECT_NEAR(hit.normal.y, 1, 1e-9) << c.name;
    }
    // Beside the triangle: an edge or corner is the nearest thing, and too far.
    ContactHit beside = torus_against_triangle(wheel_at(-3, 1.0, 1), tri);
    EXPECT_LE(beside.depth, 0);
}

TEST(TorusTriangle, AnEdgeUnderTheTyreSideIsFoundByTheQuarticSearch)
{
    // A ridge along z at x = 0 falling away towards -x, under a wheel standing
    // just beside it: the tyre's side rests on the edge.
    GroundTriangle tri{{{0, 0.2, 5}, {0, 0.2, -5}, {-4, 0, 0}}};
    Torus w = wheel_at(0.25, 1.09, 0);
    ContactHit hit = torus_against_triangle(w, tri);
    ASSERT_TRUE(hit.found);
    // The nearest point of the edge to the core circle lies under the wheel.
    // An edge parallel to the wheel's plane is a double root of the quartic,
    // where four Newton steps only close in; that is close enough for a tyre.
    EXPECT_NEAR(hit.point.x, 0, 1e-6);
    EXPECT_NEAR(hit.point.y, 0.2, 1e-6);
    EXPECT_NEAR(hit.point.z, 0, 0.25);
    double gap = std::sqrt(0.25 * 0.25 + std::pow(1.09 - 0.833333 - 0.2, 2));
    EXPECT_NEAR(hit.depth, 0.333333 - gap, 0.01);
    EXPECT_GT(hit.normal.x, 0); // pushed off the ridge towards +x
}

TEST_F(BikeTest, AWheelOverTwoTrianglesKeepsTheDeeperContact)
{
    // A step: the vertex under one side of the wheel is raised.
    for (int row = 0; row < ground.side; row++)
        for (int col = 11; col < ground.side; col++)
            set_height(ground, col, row, 0.05f);
    ContactHit hit = wheel_against_ground(ground, wheel_at(10.5, 1.09, 20.5));
    ASSERT_TRUE(hit.found);
    EXPECT_GT(hit.depth, 0.0767 + 0.01);
}

TEST_F(BikeTest, GroundNormalsNeverPointDown)
{
    // A sphere pushed up under the ground: its nearest triangle point is above it.
    ContactHit flat = sphere_against_ground(ground, {20.5, -0.1, 20.5}, 0.5);
    ASSERT_TRUE(flat.found);
    EXPECT_NEAR(flat.normal.y, 1, 1e-9);

    Vec3 sloped = fix_ground_normal({0.6, -0.8, 0});
    EXPECT_NEAR(sloped.x, 1, 1e-9);
    EXPECT_NEAR(sloped.y, 0, 1e-9);
    Vec3 steep = fix_ground_normal({0.01, -1, 0.01});
    EXPECT_NEAR(steep.y, 1, 1e-9);
    Vec3 up = fix_ground_normal({0, 2, 0});
    EXPECT_NEAR(up.y, 1, 1e-9);
}

TEST(SpherePair, CoincidentCentresTouchWithoutAContact)
{
    SphereParams s{{1, 2, 3}, 0.5, 1, 1000, 100};
    SpherePairContact c = sphere_pair_contact(s, s);
    EXPECT_TRUE(c.touching);
    EXPECT_FALSE(c.makes_contact);
    EXPECT_TRUE(sphere_against_sphere(s, nullptr, s, nullptr, collide_joint));
}

TEST(SpherePair, DepthNormalPointAndTheSpringCut)
{
    SphereParams a{{0, 0, 0}, 0.5, 0.8, 100000, 300};
    SphereParams b{{0.9, 0, 0}, 0.5, 0.5, 200000, 200};
    SpherePairContact c = sphere_pair_contact(a, b);
    ASSERT_TRUE(c.makes_contact);
    EXPECT_NEAR(c.hit.depth, 0.1, 1e-9);
    EXPECT_NEAR(c.hit.normal.x, 1, 1e-9);
    EXPECT_NEAR(c.hit.point.x, 0.45, 1e-9);
    EXPECT_DOUBLE_EQ(c.mu, 0.5);
    EXPECT_NEAR(c.kp, 25000, 1e-6); // 100000 would push 10000 at this depth
    EXPECT_DOUBLE_EQ(c.kd, 200);
    SphereParams far{{1.0, 0, 0}, 0.5, 0.5, 200000, 200};
    EXPECT_FALSE(sphere_pair_contact(a, far).touching);
}

TEST_F(BikeTest, ABikeResetOnFlatGroundHasBothTyresOnTheGround)
{
    move_bike(bike, 30, 0, 30);
    int touched = collision_pass(bike, ground);
    EXPECT_TRUE(touched & part_front_wheel);
    EXPECT_TRUE(touched & part_rear_wheel);
    EXPECT_GT(bike->wheels[wheel_front].load, 0);
    EXPECT_GT(bike->wheels[wheel_rear].load, 0);
    EXPECT_NEAR(bike->wheels[wheel_front].load, 0.0767, 1e-3);
    EXPECT_EQ(bike->settled, 0) << "tyres on the ground do not spoil a ride";
    move_bike(bike, 0, 5, 0);
    EXPECT_EQ(collision_pass(bike, ground), 0);
    EXPECT_EQ(bike->wheels[wheel_front].load, 0);
    // Brought down with its frame half a foot over the ground, a frame shape touches it.
    CollisionSphere frame_sphere{{0, 0, 0}, 1, 1, 5000, 100};
    bike->resources.shapes[body_frame] = make_collision_shape(&frame_sphere, 1);
    move_bike(bike, 0, static_cast<float>(0.5 - position(body_frame)[1]), 0);
    EXPECT_TRUE(collision_pass(bike, ground) & part_frame);
    EXPECT_EQ(bike->settled, 1);
}

TEST_F(BikeTest, AScenicShapeHittingTheRiderFastCrashesHim)
{
    CollisionSphere ball{{0, 0, 0}, 1, 1, 5000, 100};
    CollisionShape *post = make_collision_shape(&ball, 1);
    CollisionSphere body_sphere{{0, 0, 0}, 1, 1, 5000, 100};
    bike->resources.shapes[body_rider] = make_collision_shape(&body_sphere, 1);
    BodyPose pose{};
    pose.position = vec3(position(body_rider)) + Vec3{0, 0, -1.5};
    dRSetIdentity(pose.rotation);

    dBodySetLinearVel(bike->bodies[body_rider], 0, 0, -10);
    EXPECT_EQ(bike_against_static_shape(bike, post, pose, nullptr), part_rider);
    EXPECT_FALSE(bike_crashed(bike));
    dBodySetLinearVel(bike->bodies[body_rider], 0, 0, -25);
    EXPECT_TRUE(bike_against_static_shape(bike, post, pose, nullptr) & part_rider);
    EXPECT_TRUE(bike_crashed(bike));
    free_collision_shape(post);
}

TEST_F(BikeTest, BikesFrontIntoSideCutsTheRammersAids)
{
    Bike *other = create_bike("450sxf(2018)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    CollisionSphere s{{0, 0, 0}, 0.8f, 1, 5000, 100};
    bike->resources.shapes[body_lower_fork] = make_collision_shape(&s, 1);
    other->resources.shapes[body_frame] = make_collision_shape(&s, 1);
    // Put the other bike's frame right in front of this bike's fork.
    const dReal *fork = position(body_lower_fork), *frame = dBodyGetPosition(other->bodies[body_frame]);
    move_bike(other, fork[0] - frame[0], fork[1] - frame[1], fork[2] - frame[2] - 1.2);
    dBodySetLinearVel(bike->bodies[body_frame], 0, 0, -12);
    dBodySetLinearVel(other->bodies[body_frame], 6, 0, 0);
    int hit = bike_against_bike(bike, other, 0);
    EXPECT_TRUE(hit & part_frame);
    EXPECT_EQ(bike->contact_timer, 192);
    EXPECT_EQ(other->contact_timer, 0);
    EXPECT_EQ(bike->last_bike_contact_tick, 0);
    EXPECT_EQ(other->first_bike_contact_tick, 0);
    destroy_bike(other);
}

TEST(CollisionShapeFile, ReadsSpheresAndTheBoundingRadius)
{
    std::string dir = testing::TempDir() + "shape_read";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/three.shp";
    FILE *f = fopen(path.c_str(), "w");
    fprintf(f, "3\n0 0 0 0.25 1 1000 10\n0 1 0 0.5 1 1000 10\n0.1 0 0 0.2 1 1000 10\n");
    fclose(f);
    CollisionShape *shape = load_collision_shape(path.c_str());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->sphere_count, 3);
    EXPECT_FLOAT_EQ(shape->bounding_radius, 1.5f);
    free_collision_shape(shape);

    // Shape files are read once per run, so the broken one has a name of its own.
    std::string broken = dir + "/broken.shp";
    f = fopen(broken.c_str(), "w");
    fprintf(f, "2\n0 0 0 0.25 1 1000 10\n0 1\n");
    fclose(f);
    EXPECT_EQ(load_collision_shape(broken.c_str()), nullptr);
    EXPECT_EQ(load_collision_shape((dir + "/missing.shp").c_str()), nullptr);
}
