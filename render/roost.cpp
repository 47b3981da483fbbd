// Roost particles: thrown from the wheels before the world step, moved after
// the bike steps. The particles live in a fixed pool; each carries a billboard
// that the scene draws sorted with the track's own.
#include "render/roost.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "track/billboard.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track_load.h"

// Turns wheel contacts into flying particles and carries them until they land. spawn_roost gathers
// a WheelRoost for each wheel in touch with the ground, emit_wheel_roost decides how many
// particles each roost type gives, and splash or throw_roost works out their positions and
// velocities for start_particle. move_roost then advances the active ones and hands landed ones
// back. Free and active nodes are two lists linked by index through `next`, so a node is on one
// list at a time. create_roost_billboards has to run first, since each usable node needs a
// billboard.
RoostPool roost;

namespace
{

constexpr float tick = (float)tick_seconds;

// From 0 to 1; the cast to float rounds the very largest draws up to 1 itself.
float uniform(std::mt19937 &random)
{
    return (float)(random() * (1.0 / 4294967296.0));
}

// The billboard stays in the list with no texture and no height, because the node keeps its index
// for the next particle.
void hide_billboard(int index)
{
    Billboard &b = billboards.items[index];
    b.texture = 0;
    b.height = 0;
}

void empty_pool()
{
    // With three nodes the free list runs 0, 1, 2, -1; with none both heads are -1 and take_node
    // returns null.
    roost.free = roost.size > 0 ? 0 : -1;
    for (int i = 0; i < roost.size; i++)
        roost.nodes[i].next = i + 1 < roost.size ? i + 1 : -1;
    roost.active = -1;
    roost.active_count = 0;
}

// Takes a node from the free list onto the active list; null when none is free.
RoostNode *take_node()
{
    if (roost.free < 0)
        return nullptr;
    int i = roost.free;
    RoostNode &n = roost.nodes[i];
    // The free head must move on before n.next is reused as the link into the active list.
    roost.free = n.next;
    n.next = roost.active;
    roost.active = i;
    roost.active_count++;
    return &n;
}

// False when every node is flying: the particle is dropped.
bool start_particle(const RoostType &type, Vec3 position, Vec3 velocity)
{
    RoostNode *n = take_node();
    if (!n)
        return false;
    store(position, n->position);
    store(velocity, n->velocity);
    // The type is kept by pointer and read again every tick, so the surface's types must outlive
    // the flying particles.
    n->type = &type;
    Billboard &b = billboards.items[n->billboard];
    store(position, b.position);
    b.height = type.size;
    b.texture = type.texture;
    std::copy(type.color, type.color + 4, b.color);
    return true;
}

// The fraction of the count becomes a chance: 2.3 gives 2 particles, and a third in about 30% of
// calls. The budget caps the result.
int particle_count(const RoostType &type, int budget, std::mt19937 &random)
{
    float whole = std::floor(type.count);
    int n = (int)whole + (uniform(random) < type.count - whole ? 1 : 0);
    return std::min(n, budget);
}

Vec3 jitter(Vec3 v, const RoostType &type, std::mt19937 &random)
{
    // Each axis shifts by at most half of randomize either way.
    v.x += type.randomize * (uniform(random) - 0.5f);
    v.y += type.randomize * (uniform(random) - 0.5f);
    v.z += type.randomize * (uniform(random) - 0.5f);
    return v;
}

// Rodrigues' turn of v about the unit axis k by angle a.
Vec3 turn(Vec3 v, Vec3 k, double a)
{
    double c = std::cos(a), s = std::sin(a);
    return v * c + cross(k, v) * s + k * (dot(k, v) * (1 - c));
}

// Water and mud fly out to both sides of the wheel, forward along its path.
int splash(const WheelRoost &w, const RoostType &type, int n, int t, std::mt19937 &random)
{
    Vec3 normal = vec3(w.normal), velocity = vec3(w.velocity), axle = vec3(w.axle);
    Vec3 along_ground = velocity - normal * dot(velocity, normal);
    double speed = length(along_ground);
    // The axle crossed with the normal gives the rolling direction but not its sign, so it is
    // flipped to agree with the motion.
    Vec3 path = cross(axle, normal);
    if (dot(path, along_ground) < 0)
        path = -path;
    Vec3 side = axle - normal * dot(axle, normal);
    if (length_squared(path) > 0)
        path = normalized(path);
    if (length_squared(side) > 0)
        side = normalized(side);
    // path and side are perpendicular unit vectors, so their sum has length sqrt(2); this factor
    // brings each spray back to the wheel's ground speed.
    double s = speed * std::sqrt(0.5);
    const Vec3 spray[2] = {(path + side) * s, (path - side) * s};
    int made = 0;
    for (int j = 0; j < n; j++) {
        // Particles alternate sides, and the tick's parity swaps the first side, so even one
        // particle per tick reaches both sides in turn.
        Vec3 v = spray[(j ^ t) & 1];
        // Starts are spread over one tick of travel: with n = 4 they lie 0, 1/4, 1/2 and 3/4 of a
        // tick along, not in one clump.
        Vec3 p = vec3(w.point) + v * (tick * j / n);
        v = jitter(v, type, random) * (uniform(random) * type.vertical_scale);
        made += start_particle(type, p, v);
    }
    return made;
}

// The wider the spray the faster the wheel spins against the ground.
float spray_angle(const WheelRoost &w, const RoostType &type)
{
    // The contact point is not moving backwards against the wheel's travel, so the wheel isn't
    // spinning faster than it rolls: only a narrow spray.
    if (dot(vec3(w.slip), vec3(w.velocity)) >= 0)
        return (float)M_PI / 64;
    float spin = (float)length_squared(vec3(w.angular_velocity));
    float slow = type.slow_speed * type.slow_speed, fast = type.fast_speed * type.fast_speed;
    // The blend runs on squared speeds: with slow 10 and fast 30, a spin of 20 gives (400 - 100) /
    // (900 - 100) = 0.375. Equal speeds make a plain step instead of dividing by zero.
    float t = fast != slow ? std::clamp((spin - slow) / (fast - slow), 0.0f, 1.0f) : spin >= fast ? 1.0f : 0.0f;
    return std::min(type.slow_angle + t * (type.fast_angle - type.slow_angle), w.angle_limit);
}

int throw_roost(const WheelRoost &w, const RoostType &type, int n, std::mt19937 &random)
{
    if (length(vec3(w.slip)) < type.slip_threshold)
        return 0;
    float angle = spray_angle(w, type);
    Vec3 centre = vec3(w.centre), spin = vec3(w.angular_velocity);
    // A wheel hardly turning has no usable spin direction, and turn needs a unit axis, so the axle
    // stands in.
    Vec3 axis = length_squared(spin) > 1e-12 ? normalized(spin) : vec3(w.axle);
    int made = 0;
    for (int j = 0; j < n; j++) {
        // The contact point is carried round the rim by a random part of the angle; the particle
        // leaves with the velocity the rim has there.
        Vec3 arm = turn(vec3(w.point) - centre, axis, uniform(random) * angle);
        Vec3 v = vec3(w.velocity) + cross(spin, arm);
        Vec3 p = centre + arm + v * (tick * j / n);
        v = jitter(v, type, random) * type.vertical_scale;
        made += start_particle(type, p, v);
    }
    return made;
}

// The wheel's contact from this tick's tyre contact; a replayed rider has
// none, so his is looked up against the ground.
bool wheel_roost(Bike *bike, int wheel, int kind, WheelRoost *w, int *surface)
{
    dBodyID body = bike->bodies[wheel == wheel_front ? body_front_wheel : body_rear_wheel];
    const WheelContact &c = bike->wheels[wheel];
    Torus torus = bike_wheel_torus(bike, wheel);
    if (c.load > 0) {
        std::copy(c.point, c.point + 3, w->point);
        std::copy(c.normal, c.normal + 3, w->normal);
        std::copy(c.slip_velocity, c.slip_velocity + 3, w->slip);
        *surface = c.surface;
    } else {
        // Without load a simulated wheel is off the ground and throws nothing.
        if (kind != slot_replayed)
            return false;
        ContactHit hit = wheel_against_ground(terrain, torus);
        if (!hit.found)
            return false;
        dVector3 v;
        dBodyGetPointVel(body, hit.point.x, hit.point.y, hit.point.z, v);
        store(hit.point, w->point);
        store(hit.normal, w->normal);
        store(vec3(v), w->slip);
        *surface = surface_index_at(terrain, w->point[0], w->point[2]);
    }
    store(vec3(dBodyGetPosition(body)), w->centre);
    store(vec3(dBodyGetLinearVel(body)), w->velocity);
    store(vec3(dBodyGetAngularVel(body)), w->angular_velocity);
    store(normalized(torus.axle), w->axle);
    w->angle_limit = wheel == wheel_rear ? (float)M_PI / 8 : 2 * (float)M_PI;
    return true;
}

} // namespace

void create_roost_billboards()
{
    // When add_billboard gives no more, the pool simply stays smaller; the rest of the code goes
    // by roost.size.
    roost.size = 0;
    while (roost.size < roost_pool_size) {
        int b = add_billboard(0, 0, 0, 0, 1, nullptr);
        if (b < 0)
            break;
        billboards.items[b].position[1] = 0;
        roost.nodes[roost.size++].billboard = b;
    }
    empty_pool();
}

int roost_budget(int density, std::mt19937 &random)
{
    if (density <= 0)
        return 0;
    // The remainder is a chance: a density of 250 gives 2, or 3 in half the ticks.
    return density / 100 + (uniform(random) < (density % 100) / 100.0f ? 1 : 0);
}

int emit_wheel_roost(const WheelRoost &w, const RoostType *types, int type_count, int tick_number, int budget,
                     std::mt19937 &random)
{
    int made = 0;
    // The budget isn't used up from type to type; each type may throw that many.
    for (int i = 0; i < type_count && budget > 0; i++) {
        const RoostType &type = types[i];
        if (type.kind == roost_none)
            continue;
        int n = particle_count(type, budget, random);
        if (n <= 0)
            continue;
        made += type.kind == roost_splash ? splash(w, type, n, tick_number, random) : throw_roost(w, type, n, random);
    }
    return made;
}

void spawn_roost(int tick_number)
{
    if (roost.size == 0 || billboards.count < roost.size || !terrain.surfaces)
        return;
    int budget = roost_budget(app.engine.roost_frequency, race_random);
    if (budget == 0)
        return;
    for (const RaceSlot &s : race.slots) {
        if (!s.bike)
            continue;
        for (int wheel : {wheel_rear, wheel_front}) {
            WheelRoost w;
            int surface;
            // surface is set only when wheel_roost succeeds, so that test must come first.
            if (!wheel_roost(s.bike, wheel, s.kind, &w, &surface) || surface < 0 || surface >= terrain.surface_count)
                continue;
            emit_wheel_roost(w, terrain.surfaces[surface].roost, roost_types, tick_number, budget, race_random);
        }
    }
}

void move_roost(const Terrain &t)
{
    if (billboards.count < roost.size) // the track went with its billboards
        return;
    // link points at the index that leads to the current node, either the list head or the
    // previous node's next, so a node can be unlinked without a search.
    int *link = &roost.active;
    while (*link >= 0) {
        RoostNode &n = roost.nodes[*link];
        const RoostType &type = *n.type;
        for (int k = 0; k < 3; k++)
            n.position[k] += n.velocity[k] * tick;
        for (int k = 0; k < 3; k++)
            n.velocity[k] -= n.velocity[k] * (tick * type.drag);
        n.velocity[1] -= 32 * tick;
        Billboard &b = billboards.items[n.billboard];
        std::copy(n.position, n.position + 3, b.position);
        b.height += tick * type.grow;
        // Clamped before narrowing to a byte: a sum of -2 would otherwise wrap round to 254.
        for (int k = 0; k < 4; k++)
            b.color[k] = (uint8_t)std::clamp(b.color[k] + type.fade[k], 0, 255);
        // Only a falling particle lands: one thrown up from below a rut's edge flies on.
        bool landed = n.velocity[1] < 0 && t.heights && n.position[1] < terrain_height(t, n.position[0], n.position[2]);
        if (!landed) {
            link = &n.next;
            continue;
        }
        // The index is saved before the link changes, and n.next is read before it joins the free
        // list. link itself stays put, since it now leads to the following node.
        int index = *link;
        hide_billboard(n.billboard);
        *link = n.next;
        n.next = roost.free;
        roost.free = index;
        roost.active_count--;
    }
}

void install_roost()
{
    race_seams.spawn_roost = spawn_roost;
    // The seam takes no terrain, so the lambda passes the global one at each call.
    race_seams.move_roost = [] { move_roost(terrain); };
}
