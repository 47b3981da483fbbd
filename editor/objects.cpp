// The editor's track objects: timing gates and their switch points,
// billboards, statues and the surfaces of the tile map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "editor/editor.h"
#include "formats/shape.h"
#include "track/billboard.h"
#include "track/gates.h"
#include "track/scenery.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{
// Real angles are kept below pi by wrap_angle, so a heading of 3.25 or more cannot be one. Such a
// value makes place_statue derive a draw distance from it, and the tools below must not overwrite
// it with an angle.
constexpr float upright_heading = 3.25f;
constexpr float pi = 3.14159265358979f;

std::mt19937 &editor_random()
{
    // Default-constructed, so it starts from the same seed and gives the same sequence in each
    // run.
    static std::mt19937 random;
    return random;
}

float wrap_angle(float a)
{
    // The result lies in [-pi, pi): exactly pi becomes -pi.
    while (a >= pi)
        a -= 2 * pi;
    while (a < -pi)
        a += 2 * pi;
    return a;
}

bool locked()
{
    return editor.terrain && editor.terrain->change_lock;
}

void recount_switches()
{
    TrackGates &g = track_gates;
    // An entry of laps holds either a plain gate index, which counts as a switch point, or the
    // index plus gate_no_switch, which does not. The first_count entries come first and the normal
    // ones follow, so the position alone decides which counter grows.
    g.first_switches = g.normal_switches = 0;
    for (int i = 0; i < g.first_count + g.normal_count; i++)
        if (g.laps[i] < gate_no_switch)
            (i < g.first_count ? g.first_switches : g.normal_switches)++;
}

int billboard_under(float x, float z, int from_file_only)
{
    int n = billboards.count;
    if (n == 0)
        return -1;
    float rho = pick_radius();
    for (int k = 1; k <= n; k++) {
        // The search starts just after the selected billboard and reaches the selected one last,
        // so repeated clicks step through overlapping ones. With three billboards and number 1
        // selected the order is 2, 0, 1; with none selected it is 0, 1, 2.
        int i = ((editor.billboard < 0 ? -1 : editor.billboard) + k) % n;
        if (from_file_only && i < billboards.file_start)
            continue;
        const Billboard &b = billboards.items[i];
        if (std::hypot(b.position[0] - x, b.position[2] - z) < rho)
            return i;
    }
    return -1;
}

int stamp_billboard(float x, float z)
{
    const Billboard &s = billboards.items[editor.billboard];
    char name[1100];
    // A tint other than white travels inside the name: colour 255, 128, 0 on "tree.png" gives
    // "#ff8000#tree.png".
    if (s.color[0] == 255 && s.color[1] == 255 && s.color[2] == 255)
        snprintf(name, sizeof name, "%s", s.texture_name ? s.texture_name : "");
    else
        snprintf(name, sizeof name, "#%02x%02x%02x#%s", s.color[0], s.color[1], s.color[2],
                 s.texture_name ? s.texture_name : "");
    int i = add_billboard(x, s.ground_offset, z, s.height, s.width, name);
    if (i >= 0) {
        billboards.items[i].texture = s.texture;
        // billboard_drag measures its spacing from this entry, so each stamp of a stroke becomes
        // the reference for the next.
        editor.last_stamped = i;
        editor_changed();
    }
    return i;
}

void place_statue(Statue &s)
{
    // Ground height, orientation and draw distance all derive from x, z, height and heading, so
    // this must run again after any of those change.
    s.position[1] = ground_height(s.position[0], s.position[2]) + s.height;
    statue_orientation(s.position[0], s.position[2], s.heading, s.orientation);
    memcpy(s.base_orientation, s.orientation, sizeof s.orientation);
    // For headings from 3.25 up the distance is two to that power, so 10 gives 1024. The cap at
    // 127 keeps the result finite, since 2^128 overflows a float. Ordinary angles store 0.
    s.draw_distance = s.heading >= upright_heading ? std::exp2(std::fmin(s.heading, 127.0f)) : 0;
}

void statues_changed()
{
    // Moving and deleting change the positions or indices in the array, so the grid is rebuilt
    // after each such edit.
    build_statue_grid();
    editor_changed();
}

float turned_heading(float old_heading, float a)
{
    // Headings at or below -2 pi form a band of their own, and turning must not lift a statue out
    // of it. Subtracting 4 pi puts the new angle between -5 pi and -3 pi, still in the band, with
    // the same sine and cosine: 1.0 becomes about -11.57.
    a = wrap_angle(a);
    return old_heading <= -2 * pi ? a - 4 * pi : a;
}

bool same_name(const char *a, const char *b)
{
    // The pointer test also makes two nulls equal; a single null differs from any name and never
    // reaches strcmp.
    return a == b || (a && b && strcmp(a, b) == 0);
}

int neighbour_mask(int dx, int dz)
{
    // Gives the corners a neighbour shares with the painted tile. Bit 8 is the corner at low x and
    // low z, 4 high x and low z, 2 low x and high z, 1 high x and high z. The tile to the right
    // (dx 1, dz 0) touches with its low x side, so its mask is 8 + 2 = 10.
    static const int masks[3][3] = {{1, 3, 2}, {5, 0, 10}, {4, 12, 8}};
    return masks[dz + 1][dx + 1];
}
} // namespace

// ---- Timing gates ----

void gate_press(float x, float z)
{
    editor.drag = 0;
    editor.gate = -1;
    float rho = pick_radius();
    // Centres and direction handles of all gates are tried before any gate's area, so a handle
    // lying inside another gate's circle can still be grabbed. Drag 1 moves the gate, drag 2 turns
    // and resizes it.
    for (int i = 0; i < track_gates.checkpoint_count; i++) {
        const TimingGate &g = track_gates.checkpoints[i];
        float dl = std::hypot(g.direction[0], g.direction[2]);
        // The handle sits one radius from the centre. A zero direction puts it on the centre,
        // where the centre test wins.
        float hx = g.position[0] + (dl > 0 ? g.direction[0] / dl : 0) * g.radius;
        float hz = g.position[2] + (dl > 0 ? g.direction[2] / dl : 0) * g.radius;
        if (std::hypot(x - g.position[0], z - g.position[2]) < rho) {
            editor.gate = i;
            editor.drag = 1;
            return;
        }
        if (std::hypot(x - hx, z - hz) < rho) {
            editor.gate = i;
            editor.drag = 2;
            return;
        }
    }
    for (int i = 0; i < track_gates.checkpoint_count; i++) {
        const TimingGate &g = track_gates.checkpoints[i];
        float dx = x - g.position[0], dz = z - g.position[2];
        // Only the half of the circle behind the gate selects it, without starting a drag. With
        // direction (1, 0, 0) and radius 10, the offset (-3, 4) hits and (3, 4) does not.
        if (std::hypot(dx, dz) < g.radius && dx * g.direction[0] + dz * g.direction[2] < 0) {
            editor.gate = i;
            return;
        }
    }
}

void gate_drag(float x, float z)
{
    if (locked() || editor.gate < 0 || editor.gate >= track_gates.checkpoint_count || editor.drag == 0)
        return;
    TimingGate &g = track_gates.checkpoints[editor.gate];
    if (editor.drag == 1) {
        g.position[0] = x;
        g.position[1] = 0;
        g.position[2] = z;
    } else {
        // The direction is stored unnormalised and its length doubles as the radius: pulling to
        // (3, 4) from the centre gives radius 5. gate_press normalises it, so the handle is found
        // again where it was dropped.
        g.direction[0] = x - g.position[0];
        g.direction[1] = 0;
        g.direction[2] = z - g.position[2];
        g.radius = std::hypot(g.direction[0], g.direction[2]);
    }
    editor_changed();
}

void set_switch_point(bool on)
{
    int gate = editor.gate;
    if (gate < 0)
        return;
    TrackGates &g = track_gates;
    // A gate may occur several times in the laps, and all its occurrences are switched together.
    // Entries already in the wanted state match neither test.
    for (int i = 0; i < g.first_count + g.normal_count; i++) {
        if (on && g.laps[i] == gate + gate_no_switch)
            g.laps[i] = gate;
        else if (!on && g.laps[i] == gate)
            g.laps[i] = gate + gate_no_switch;
    }
    // The two switch counters are derived from laps and would go stale without this.
    recount_switches();
    editor_changed();
}

std::string switch_point_text()
{
    int plain = 0, flagged = 0;
    TrackGates &g = track_gates;
    for (int i = 0; i < g.first_count + g.normal_count; i++) {
        plain += g.laps[i] == editor.gate;
        flagged += g.laps[i] == editor.gate + gate_no_switch;
    }
    if (plain && flagged)
        return "Switch Point: Mixed";
    if (plain)
        return "Switch Point: Yes";
    if (flagged)
        return "Switch Point: No";
    return "Gate not referenced";
}

// ---- Billboards ----

void billboard_press(float x, float z)
{
    int hit = billboard_under(x, z, 0);
    if (hit >= 0) {
        editor.billboard = hit;
        // The height widget takes over the selected billboard's offset, so the next adjustment
        // starts from its own value.
        set_widget_value(w_bb_height, billboards.items[hit].ground_offset);
        // Without a last stamp billboard_drag does nothing, so dragging after a selection adds no
        // copies.
        editor.last_stamped = -1;
        return;
    }
    if (editor.billboard >= 0 && editor.billboard < billboards.count)
        stamp_billboard(x, z);
}

void billboard_drag(float x, float z)
{
    int sel = editor.billboard, last = editor.last_stamped;
    if (sel < 0 || last < 0 || sel >= billboards.count || last >= billboards.count)
        return;
    const Billboard &l = billboards.items[last];
    // The least distance to every billboard, not just the last stamp: width 2, height 3 and
    // spacing 1.5 demand 9 units.
    float d = l.width * l.height * widget_value(w_bb_spacing);
    for (int i = 0; i < billboards.count; i++) {
        const Billboard &b = billboards.items[i];
        if (std::hypot(b.position[0] - x, b.position[2] - z) < d)
            return;
    }
    stamp_billboard(x, z);
}

void billboard_delete(float x, float z)
{
    int i = billboard_under(x, z, 1);
    if (i < 0)
        return;
    memmove(billboards.items + i, billboards.items + i + 1, sizeof(Billboard) * (billboards.count - i - 1));
    billboards.count--;
    // Indices above the removed one move down with the array. After deleting 4, a stored 6 becomes
    // 5, a 4 becomes -1 and a 2 stays.
    for (int *sel : {&editor.billboard, &editor.last_stamped})
        *sel = *sel == i ? -1 : *sel > i ? *sel - 1 : *sel;
    editor_changed();
}

void billboard_height_changed()
{
    if (editor.billboard < 0 || editor.billboard >= billboards.count)
        return;
    Billboard &b = billboards.items[editor.billboard];
    b.ground_offset = widget_value(w_bb_height);
    b.position[1] = ground_height(b.position[0], b.position[2]) + b.ground_offset;
    editor_changed();
}

// ---- Statues ----

void statue_press(float x, float z)
{
    editor.drag = 0;
    if (locked())
        return;
    float rho = pick_radius();
    // The turning handle moves outwards with the view height but never closer than 4 units: a view
    // height of 500 puts it at 20.
    float reach = 4 * std::max(1.0f, view_height() * 0.01f);
    for (int i = 0; i < statues.count; i++) {
        const Statue &s = statues.items[i];
        if (std::hypot(x - s.position[0], z - s.position[2]) < rho) {
            editor.statue = i;
            editor.drag = 1;
            return;
        }
    }
    for (int i = 0; i < statues.count; i++) {
        const Statue &s = statues.items[i];
        // The handle lies opposite to the heading's sine and cosine, which is why statue_drag
        // takes the arctangent of statue minus cursor. At heading 0 it lies towards lower z.
        float hx = s.position[0] - std::sin(s.heading) * reach, hz = s.position[2] - std::cos(s.heading) * reach;
        if (std::hypot(x - hx, z - hz) < rho) {
            editor.statue = i;
            editor.drag = 2;
            return;
        }
    }
    editor.statue = -1;
}

void statue_drag(float x, float z)
{
    if (locked() || editor.statue < 0 || editor.statue >= statues.count)
        return;
    Statue &s = statues.items[editor.statue];
    if (editor.drag == 1) {
        s.position[0] = x;
        s.position[2] = z;
    } else if (editor.drag == 2 && s.heading < upright_heading) {
        s.heading = turned_heading(s.heading, std::atan2(s.position[0] - x, s.position[2] - z));
    } else {
        return;
    }
    place_statue(s);
    statues_changed();
}

void statue_copy(float x, float z)
{
    if (locked() || editor.statue < 0 || editor.statue >= statues.count)
        return;
    // Taken by value, so the source stays intact whatever add_statue does to the array.
    Statue s = statues.items[editor.statue];
    int i = add_statue(x, s.height, z, s.heading, s.model_name, s.texture_name, s.shape_name);
    if (i < 0)
        return;
    statues.items[i].model = s.model;
    statues.items[i].texture = s.texture;
    statues.items[i].normal_map = s.normal_map;
    statues.items[i].specular_map = s.specular_map;
    statues_changed();
}

void statue_delete(float x, float z)
{
    if (locked())
        return;
    float rho = pick_radius();
    for (int i = statues.file_start; i < statues.count; i++) {
        Statue &s = statues.items[i];
        if (std::hypot(x - s.position[0], z - s.position[2]) >= rho)
            continue;
        // The shape must be released before the move below overwrites the entry holding its
        // pointer.
        free_shape(s.shape);
        memmove(statues.items + i, statues.items + i + 1, sizeof(Statue) * (statues.count - i - 1));
        statues.count--;
        editor.statue = editor.statue == i ? -1 : editor.statue > i ? editor.statue - 1 : editor.statue;
        statues_changed();
        return;
    }
}

void statue_interpolate()
{
    int sel = editor.statue, n = statues.count;
    // At least one statue must stand between the selected one and the last: with five statues the
    // selection may be at most 2.
    if (locked() || sel < 0 || sel > n - 3)
        return;
    const Statue &a = statues.items[sel];
    // All names are checked before anything moves, so a mismatch leaves every statue in place.
    for (int k = sel + 1; k < n; k++)
        if (!same_name(statues.items[k].model_name, a.model_name) ||
            !same_name(statues.items[k].texture_name, a.texture_name)) {
            editor.message = "Bad match for interpolate!";
            return;
        }
    const Statue &b = statues.items[n - 1];
    for (int k = sel + 1; k < n - 1; k++) {
        // Gives even steps: from 2 to 5, statue 3 gets 1/3 and statue 4 gets 2/3. Heading and
        // height above ground stay each statue's own.
        float f = (float)(k - sel) / (float)(n - 1 - sel);
        Statue &s = statues.items[k];
        s.position[0] = a.position[0] + f * (b.position[0] - a.position[0]);
        s.position[2] = a.position[2] + f * (b.position[2] - a.position[2]);
        place_statue(s);
    }
    statues_changed();
}

void statue_snap_to_gradient()
{
    if (locked() || editor.statue < 0 || editor.statue >= statues.count || editor.gradient < 0)
        return;
    const Gradient &g = editor.gradients[editor.gradient];
    Statue &s = statues.items[editor.statue];
    float px = s.position[0] - g.x0, pz = s.position[2] - g.z0;
    float dx = g.x1 - g.x0, dz = g.z1 - g.z0, dd = dx * dx + dz * dz;
    // Not clamped, so the foot of the perpendicular may lie beyond either end of the gradient.
    float k = dd > 0 ? (px * dx + pz * dz) / dd : 0;
    float fx = dx * k, fz = dz * k;
    float plen = std::hypot(px, pz);
    float q = 0, best = 1e30f;
    // Profile positions act as radii of circles around the gradient's start; q becomes the one
    // nearest to the statue's distance.
    for (const ProfilePoint &p : g.points)
        if (std::fabs(p.position - plen) < best) {
            best = std::fabs(p.position - plen);
            q = p.position;
        }
    bool turn = s.heading < upright_heading;
    // The nearer of circle and line wins, the circle on a tie. For a gradient from (0, 0) to (10,
    // 0) and a statue at (6, 8), the line is 8 away and a profile point at 9 only 1, so it lands
    // on (5.4, 7.2).
    if (std::hypot(px - fx, pz - fz) >= std::fabs(plen - q) && plen > 0) {
        s.position[0] = g.x0 + px / plen * q;
        s.position[2] = g.z0 + pz / plen * q;
        // On a circle the heading follows the tangent, at right angles to the radius.
        if (turn)
            s.heading = turned_heading(s.heading, std::atan2(-pz, px));
    } else {
        s.position[0] = g.x0 + fx;
        s.position[2] = g.z0 + fz;
        // On the line the heading points back to the gradient's start.
        if (turn)
            s.heading = turned_heading(s.heading, std::atan2(-fx, -fz));
    }
    place_statue(s);
    statues_changed();
}

// ---- Tile map ----

bool surface_corners(int surface, int corners[4])
{
    const Terrain &t = *editor.terrain;
    if (surface < 0 || surface >= t.surface_count)
        return false;
    // A negative code marks a plain surface, the same at all corners. Otherwise the code packs two
    // surfaces and a corner mask: 0x020305 means from 2, to 3 and mask 0101, giving corners 2, 3,
    // 2, 3.
    int code = t.surfaces[surface].transition;
    if (code < 0) {
        std::fill(corners, corners + 4, surface);
        return true;
    }
    int from = (code >> 16) & 255, to = (code >> 8) & 255;
    static const int bits[4] = {8, 4, 2, 1};
    for (int c = 0; c < 4; c++)
        corners[c] = code & bits[c] ? to : from;
    return true;
}

namespace
{
void refit_neighbour(Terrain &t, int col, int row, int mask, int k)
{
    int n = t.tiles_per_side;
    if (col < 0 || row < 0 || col >= n || row >= n)
        return;
    uint8_t &cell = t.tile_map[row * n + col];
    int corners[4];
    if (!surface_corners(cell, corners))
        return;
    static const int bits[4] = {8, 4, 2, 1};
    bool changed = false;
    for (int c = 0; c < 4; c++)
        if ((mask & bits[c]) && corners[c] != k) {
            corners[c] = k;
            changed = true;
        }
    if (!changed)
        return;
    // Takes the first surface with exactly the wanted corners. If there is none, the neighbour
    // keeps its old tile.
    for (int s = 0; s < t.surface_count; s++) {
        int other[4];
        if (surface_corners(s, other) && std::equal(other, other + 4, corners)) {
            cell = (uint8_t)s;
            // A tile spans two height steps each way, so column 3 covers grid columns 6 to 8.
            mark_changed_block(2 * col, 2 * row, 2 * col + 2, 2 * row + 2);
            return;
        }
    }
}

int surface_for_cell(const Terrain &t, int k)
{
    std::vector<int> same;
    for (int s = 0; s < t.surface_count; s++)
        if (strcmp(t.surfaces[s].texture_name, t.surfaces[k].texture_name) == 0)
            same.push_back(s);
    if (same.size() < 2)
        return k;
    // Surfaces sharing a texture name are variants of one another, k included, and one is drawn at
    // random for each cell.
    return same[editor_random()() % same.size()];
}
} // namespace

void paint_tiles(float px, float pz)
{
    if (!editor.terrain)
        return;
    Terrain &t = *editor.terrain;
    int k = (int)widget_value(w_tile);
    if (k >= t.surface_count || !t.tile_map)
        return;
    // Each call paints the stretch from the previous cursor position, so fast strokes leave no
    // gaps. The first call of a stroke has no anchor and paints around a single point.
    float ax = editor.anchor_set ? editor.anchor_x : px, az = editor.anchor_set ? editor.anchor_z : pz;
    editor.anchor_set = true;
    editor.anchor_x = px;
    editor.anchor_z = pz;
    float r = brush_radius(), l = t.spacing;
    int n = t.tiles_per_side;
    float dx = px - ax, dz = pz - az, len2 = dx * dx + dz * dz;
    // Tiles are 2 * l wide. With l = 5, r = 12 and a point at 50 this gives columns 3 to 7, cut to
    // the map; the distance test below then decides by tile centre.
    int c0 = std::max((int)std::floor((std::min(ax, px) - r) / (2 * l)), 0);
    int c1 = std::min((int)std::ceil((std::max(ax, px) + r) / (2 * l)), n - 1);
    int r0 = std::max((int)std::floor((std::min(az, pz) - r) / (2 * l)), 0);
    int r1 = std::min((int)std::ceil((std::max(az, pz) + r) / (2 * l)), n - 1);
    for (int row = r0; row <= r1; row++)
        for (int col = c0; col <= c1; col++) {
            float cx = (2 * col + 1) * l, cz = (2 * row + 1) * l;
            // The place on the stroke nearest the tile's centre, held between its ends; a stroke
            // without length uses its start.
            float f = len2 > 0 ? std::clamp(((cx - ax) * dx + (cz - az) * dz) / len2, 0.0f, 1.0f) : 0;
            if (std::hypot(cx - (ax + f * dx), cz - (az + f * dz)) > r)
                continue;
            if (t.change_lock)
                continue;
            t.tile_map[row * n + col] = (uint8_t)surface_for_cell(t, k);
            mark_changed_block(2 * col, 2 * row, 2 * col + 2, 2 * row + 2);
            editor_changed();
            // The neighbours are fitted to k itself, not to the variant drawn, because transitions
            // name their surfaces by index.
            for (int nz = -1; nz <= 1; nz++)
                for (int nx = -1; nx <= 1; nx++)
                    if (nx || nz)
                        refit_neighbour(t, col + nx, row + nz, neighbour_mask(nx, nz), k);
        }
}
