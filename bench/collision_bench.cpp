// One tick of bikes at rest: our collision pass plus the world step, beside a
// bare world step of the same bodies and joints without any contact. The
// ratio is what our collision and contacts cost on top of the solver.
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/world.h"
#include "track/terrain.h"

namespace
{

struct BodyState {
    dVector3 position, linear, angular;
    dQuaternion q;
};

void save(const std::vector<Bike *> &bikes, std::vector<BodyState> *out)
{
    out->clear();
    for (Bike *b : bikes)
        for (dBodyID body : b->bodies) {
            BodyState s;
            for (int k = 0; k < 3; k++) {
                s.position[k] = dBodyGetPosition(body)[k];
                s.linear[k] = dBodyGetLinearVel(body)[k];
                s.angular[k] = dBodyGetAngularVel(body)[k];
            }
            dBodyCopyQuaternion(body, s.q);
            out->push_back(s);
        }
}

void restore(const std::vector<Bike *> &bikes, const std::vector<BodyState> &in)
{
    size_t i = 0;
    for (Bike *b : bikes)
        for (dBodyID body : b->bodies) {
            const BodyState &s = in[i++];
            dBodySetPosition(body, s.position[0], s.position[1], s.position[2]);
            dBodySetLinearVel(body, s.linear[0], s.linear[1], s.linear[2]);
            dBodySetAngularVel(body, s.angular[0], s.angular[1], s.angular[2]);
            dBodySetQuaternion(body, s.q);
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
}

// Without the bike step the rider would slide off his mount; lock him.
void lock_rider(Bike *bike)
{
    dJointSetHinge2Param(bike->joints[joint_rider_mount], dParamLoStop2, 0);
    dJointSetHinge2Param(bike->joints[joint_rider_mount], dParamHiStop2, 0);
}

void tick(std::vector<Bike *> &bikes, const Terrain &t)
{
    for (Bike *b : bikes)
        collision_pass(b, t);
    step_physics_world();
}

// CPU time of this thread: other work on a shared machine must not count.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_CollisionAndStep(benchmark::State &state)
{
    create_physics_world();
    Terrain ground{};
    init_terrain(&ground, 7, 1.0f);
    std::vector<Bike *> bikes;
    for (int i = 0; i < state.range(0); i++) {
        Bike *b = create_bike("450sxf(2018)", i, "1", nullptr, nullptr, nullptr, nullptr);
        move_bike(b, 10 + 5.0f * i, 0, 100);
        lock_rider(b);
        bikes.push_back(b);
    }
    for (int i = 0; i < 256; i++) // settle
        tick(bikes, ground);

    double ours = 0, bare = 0, search = 0;
    std::vector<BodyState> saved;
    for (auto _ : state) {
        double t0 = thread_seconds();
        for (Bike *b : bikes)
            collision_pass(b, ground);
        double tc = thread_seconds();
        step_physics_world();
        double t1 = thread_seconds();
        search += tc - t0;
        state.PauseTiming();
        save(bikes, &saved);
        dJointGroupEmpty(physics.contacts);
        double t2 = thread_seconds();
        dWorldStep(physics.world, 0.0078125);
        double t3 = thread_seconds();
        restore(bikes, saved);
        state.ResumeTiming();
        ours += t1 - t0;
        bare += t3 - t2;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["collision_us"] = search / n * 1e6;
    state.counters["bare_step_us"] = bare / n * 1e6;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    state.counters["us_per_bike"] = ours / n * 1e6 / state.range(0);

    for (Bike *b : bikes)
        destroy_bike(b);
    dJointGroupEmpty(physics.contacts);
    free_terrain_arrays(&ground);
    destroy_physics_world();
}

} // namespace

BENCHMARK(BM_CollisionAndStep)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);
