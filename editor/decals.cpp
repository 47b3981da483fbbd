// The editor's decal tool: pictures on the ground selected, moved and turned
// with their group, stamped in trails by the "Spacing" and "Orientation"
// widgets, layered by "Level", and deleted one at a time or under the brush.
#include <algorithm>
#include <cmath>
#include <random>

#include "editor/editor.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{
constexpr float pi = 3.14159265358979f;
// These values are compared with the widgets' numbers cast to int, so their order has to follow
// the widgets' choices.
enum Orientation { orient_copy, orient_random, orient_flow, orient_flow2, orient_uphill };
enum Level { level_top, level_under_current, level_over_current, level_bottom };

// Null without a terrain or its render data. Otherwise this is the live list, whose order is the
// layering; inserting or removing decals can invalidate references into it.
std::vector<GroundDecal> *decal_list()
{
    if (!editor.terrain || !editor.terrain->render)
        return nullptr;
    return &editor.terrain->render->decals;
}

int decal_count()
{
    std::vector<GroundDecal> *list = decal_list();
    return list ? (int)list->size() : 0;
}

bool locked()
{
    return editor.terrain && editor.terrain->change_lock;
}

// Checks the index against the current list as well, since the list can be shorter than when the
// decal was picked.
bool has_selection()
{
    return editor.decal >= 0 && editor.decal < decal_count();
}

float wrap(float a)
{
    while (a > pi)
        a -= 2 * pi;
    while (a < -pi)
        a += 2 * pi;
    return a;
}

float random_angle()
{
    // The generator is default-seeded and kept between calls, so each run of the program draws the
    // same sequence of angles.
    static std::mt19937 random;
    return std::uniform_real_distribution<float>(-pi, pi)(random);
}

// Where the turning handle of a decal lies: behind its centre, as the statues'.
void handle_of(const GroundDecal &d, float *hx, float *hz)
{
    // The handle moves out as the view widens: 4 units up to a view height of 100, 10 units at
    // 250.
    float reach = 4 * std::max(1.0f, view_height() * 0.01f);
    *hx = d.x - d.sin_a * reach;
    *hz = d.z - d.cos_a * reach;
}

// "Hide different" keeps the group keys to pictures like the selected one's.
bool considered(const GroundDecal &d)
{
    // With the widget off, or with no selected picture to compare with, every decal passes.
    if (widget_value(w_hide_different) < 1 || !has_selection())
        return true;
    return d.name == (*decal_list())[editor.decal].name;
}

// The lowest index within the pick radius wins, not the nearest decal; -1 when there is none.
int decal_under(float x, float z, bool filtered)
{
    std::vector<GroundDecal> *list = decal_list();
    for (int i = 0; list && i < (int)list->size(); i++) {
        const GroundDecal &d = (*list)[i];
        if (std::hypot(d.x - x, d.z - z) < pick_radius() && (!filtered || considered(d)))
            return i;
    }
    return -1;
}

void forget_index(int removed)
{
    // Indices above the removed one move down and the removed one drops out: taking out 3 turns
    // the group {2, 3, 5} into {2, 4}.
    auto shift = [removed](int i) { return i == removed ? -1 : i > removed ? i - 1 : i; };
    editor.decal = shift(editor.decal);
    std::vector<int> group;
    for (int i : editor.decal_group)
        if (shift(i) >= 0)
            group.push_back(shift(i));
    editor.decal_group = group;
}

// The counterpart of forget_index: selection and group keep pointing at the same decals after an
// insertion.
void make_room(int inserted)
{
    if (editor.decal >= inserted)
        editor.decal++;
    for (int &i : editor.decal_group)
        if (i >= inserted)
            i++;
}

// Does not check the lock, so callers must. The list shrinks before the stored indices are
// corrected.
void delete_decal(int i)
{
    remove_decal(*editor.terrain, i);
    forget_index(i);
    editor_changed();
}

// The offset of `p` from the selected decal turned by `turn` and scaled.
void carry(const GroundDecal &from, GroundDecal &p, float turn, float scale)
{
    float ox = p.x - from.x, oz = p.z - from.z;
    float c = std::cos(turn), s = std::sin(turn);
    // Angles run from +z towards +x, matching atan2(x, z): a quarter turn carries the offset (0,
    // 1) to (1, 0).
    p.x = from.x + scale * (ox * c + oz * s);
    p.z = from.z + scale * (-ox * s + oz * c);
    p.angle = wrap(p.angle + turn);
}

// Moves the selected decal to (x, z) with angle `angle`, the group with it.
void move_selected(float x, float z, float angle, float scale)
{
    std::vector<GroundDecal> &list = *decal_list();
    // A copy, because the group is turned about the old place and then shifted by the same
    // distance the selected decal moves. scale changes the members' distances from it, not their
    // sizes.
    GroundDecal before = list[editor.decal];
    float turn = angle - before.angle;
    for (int i : editor.decal_group) {
        // The group may contain the selected decal itself, which is handled last and must not be
        // moved twice.
        if (i == editor.decal)
            continue;
        GroundDecal old = list[i];
        carry(before, list[i], turn, scale);
        list[i].x += x - before.x;
        list[i].z += z - before.z;
        decal_changed(*editor.terrain, i, old);
    }
    GroundDecal &d = list[editor.decal];
    d.x = x, d.z = z, d.angle = angle;
    decal_changed(*editor.terrain, editor.decal, before);
    editor_changed();
}

// The first and one-past-last index of the run of same-picture decals that
// holds the selected one.
void current_run(int *first, int *end)
{
    std::vector<GroundDecal> &list = *decal_list();
    const std::string &name = list[editor.decal].name;
    *first = *end = editor.decal;
    while (*first > 0 && list[*first - 1].name == name)
        (*first)--;
    while (*end < (int)list.size() && list[*end].name == name)
        (*end)++;
}

int insertion_index()
{
    int first, end;
    current_run(&first, &end);
    // Index 0 is the bottom layer and the end of the list the top. The two "current" levels step
    // past the whole run of the same picture, so a trail stays together.
    switch ((int)widget_value(w_level)) {
    case level_bottom:
        return 0;
    case level_under_current:
        return first;
    case level_over_current:
        return end;
    default:
        return decal_count();
    }
}

float uphill_angle(float x, float z)
{
    TerrainVector n = triangle_normal(*editor.terrain, x, z);
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length <= 0)
        return random_angle();
    float nx = n.x / length, nz = n.z / length;
    // Nearly level ground has no useful direction: below a squared horizontal part of 1/1024, a
    // slope of about 1 in 32, the angle is random.
    if (nx * nx + nz * nz < std::exp2(-10.0f))
        return random_angle();
    return std::atan2(nx, nz);
}

// The place and angle of a copy of the selected decal stamped for the mouse
// at (x, z); `step` stamps one "Spacing" from it towards the mouse instead.
void stamp_place(float x, float z, bool step, float *px, float *pz, float *angle)
{
    const GroundDecal &sel = (*decal_list())[editor.decal];
    // Spacing counts in widths of the selected decal: 1.5 on a decal 4 wide is 6 units.
    float spacing = widget_value(w_decal_spacing) * sel.width;
    *px = x, *pz = z;
    if (step) {
        // When the mouse is exactly on the selected decal there is no direction to step in, and
        // the copy stays at the mouse.
        float dx = x - sel.x, dz = z - sel.z, length = std::hypot(dx, dz);
        if (length > 0)
            *px = sel.x + dx / length * spacing, *pz = sel.z + dz / length * spacing;
    }
    switch ((int)widget_value(w_orientation)) {
    case orient_random:
        *angle = random_angle();
        break;
    // The copy faces back to the selected decal from its own final place, which is why the step
    // comes first.
    case orient_flow:
        *angle = std::atan2(-(*px - sel.x), -(*pz - sel.z));
        break;
    case orient_flow2: {
        // Joins decals like links. The copy aims at the point half a spacing behind the selected
        // decal, then moves half a spacing that way, so its own rear end lies at the place given.
        float rx = sel.x - spacing * sel.sin_a / 2, rz = sel.z - spacing * sel.cos_a / 2;
        *angle = std::atan2(-(*px - rx), -(*pz - rz));
        *px += spacing / 2 * std::sin(*angle);
        *pz += spacing / 2 * std::cos(*angle);
        break;
    }
    case orient_uphill:
        *angle = uphill_angle(*px, *pz);
        break;
    default:
        *angle = sel.angle;
        break;
    }
}

// Stamps copies of the selected decal and its group; the copies become the
// selection and the group.
void stamp(float x, float z, bool step)
{
    if (locked() || !has_selection())
        return;
    std::vector<GroundDecal> &list = *decal_list();
    // Held by value because the insertions below can move the list's storage. All copies are
    // likewise collected before the first one goes in.
    const GroundDecal sel = list[editor.decal];
    float px, pz, angle;
    stamp_place(x, z, step, &px, &pz, &angle);
    std::vector<GroundDecal> copies;
    GroundDecal first = sel;
    first.x = px, first.z = pz, first.angle = angle;
    copies.push_back(first);
    for (int i : editor.decal_group) {
        if (i == editor.decal)
            continue;
        GroundDecal c = list[i];
        // Turns the member about the old centre; the next line then shifts it by the distance
        // between the original and its copy.
        carry(sel, c, angle - sel.angle, 1);
        c.x += px - sel.x, c.z += pz - sel.z;
        copies.push_back(c);
    }
    int at = insertion_index();
    std::vector<int> group;
    for (size_t k = 0; k < copies.size(); k++) {
        int i = insert_decal(*editor.terrain, at + (int)k, copies[k]);
        if (i < 0)
            return;
        // Each insertion shifts later indices, so both the editor's indices and those of the
        // copies already placed are corrected before the next.
        make_room(i);
        for (int &g : group)
            if (g >= i)
                g++;
        group.push_back(i);
    }
    editor.decal = group[0];
    // A lone copy leaves the group empty; otherwise the group includes the new selected decal too.
    editor.decal_group = copies.size() > 1 ? group : std::vector<int>{};
    editor_changed();
}

// Drag mode 0: a trail of copies, one each "Spacing" widths of the mouse.
bool far_enough(float x, float z)
{
    const GroundDecal &sel = (*decal_list())[editor.decal];
    float spacing = widget_value(w_decal_spacing) * sel.width;
    float d = std::hypot(x - sel.x, z - sel.z);
    // This orientation also measures from the rear point that the next link will aim at, and the
    // nearer of the two counts. As each stamp becomes the selection, the distance is taken from
    // the latest copy.
    if ((int)widget_value(w_orientation) == orient_flow2)
        d = std::min(d, std::hypot(x - (sel.x - spacing * sel.sin_a / 2), z - (sel.z - spacing * sel.cos_a / 2)));
    return d > spacing;
}

void toggle_group(int i)
{
    // Nothing under the mouse, or the selected decal itself, leaves the group alone.
    if (i < 0 || i == editor.decal)
        return;
    auto at = std::find(editor.decal_group.begin(), editor.decal_group.end(), i);
    if (at == editor.decal_group.end())
        editor.decal_group.push_back(i);
    else
        editor.decal_group.erase(at);
}

void scale_group(float factor)
{
    if (!has_selection() || editor.decal_group.empty() || locked())
        return;
    const GroundDecal &sel = (*decal_list())[editor.decal];
    // Place and angle stay the same, so only the members' distances from the selected decal
    // change.
    move_selected(sel.x, sel.z, sel.angle, factor);
}
} // namespace

void decal_press(float x, float z)
{
    // Drag modes: 0 lays a trail, 1 moves the decal, 2 turns it by its handle. Decals are tried
    // before handles, so a decal lying over another's handle is the one picked.
    editor.drag = 0;
    if (locked() || decal_count() == 0)
        return;
    std::vector<GroundDecal> &list = *decal_list();
    int hit = decal_under(x, z, false), mode = 1;
    for (int i = 0; hit < 0 && i < (int)list.size(); i++) {
        float hx, hz;
        handle_of(list[i], &hx, &hz);
        if (std::hypot(hx - x, hz - z) < pick_radius())
            hit = i, mode = 2;
    }
    // A press on empty ground stamps at once and leaves the mode at 0, so dragging on continues
    // the trail.
    if (hit < 0) {
        stamp(x, z, false);
        return;
    }
    // Pressing the decal already selected keeps its group, so the whole group can be dragged.
    if (hit != editor.decal)
        editor.decal_group.clear();
    editor.decal = hit;
    editor.drag = mode;
}

void decal_drag(float x, float z)
{
    if (locked() || !has_selection())
        return;
    const GroundDecal &d = (*decal_list())[editor.decal];
    if (editor.drag == 1) {
        if (std::hypot(x - d.x, z - d.z) >= 0.001f)
            move_selected(x, z, d.angle, 1);
    } else if (editor.drag == 2) {
        // The handle lies behind the decal, so the angle is taken from the mouse to the centre: a
        // mouse straight below in z gives 0.
        float angle = std::atan2(d.x - x, d.z - z);
        if (std::fabs(wrap(angle - d.angle)) >= 0.001f)
            move_selected(d.x, d.z, angle, 1);
    } else if (far_enough(x, z)) {
        stamp(x, z, false);
    }
}

// True means the key belongs to this tool, even when a lock or an empty spot made it do nothing.
bool decal_key(int c, float x, float z)
{
    switch (c) {
    case 'd':
        stamp(x, z, true);
        return true;
    case 'm':
        toggle_group(decal_under(x, z, true));
        return true;
    case 'M': {
        std::vector<GroundDecal> *list = decal_list();
        for (int i = 0; list && i < (int)list->size(); i++) {
            const GroundDecal &d = (*list)[i];
            bool in = std::find(editor.decal_group.begin(), editor.decal_group.end(), i) != editor.decal_group.end();
            // Only adds: decals already in the group stay, unlike with 'm', which toggles.
            if (!in && i != editor.decal && std::hypot(d.x - x, d.z - z) < brush_radius() && considered(d))
                editor.decal_group.push_back(i);
        }
        return true;
    }
    case 'X':
        if (locked())
            return true;
        // Runs from the end so that a removal does not shift decals still to be visited.
        for (int i = decal_count() - 1; i >= 0; i--) {
            const GroundDecal &d = (*decal_list())[i];
            if (std::hypot(d.x - x, d.z - z) < brush_radius() && considered(d))
                delete_decal(i);
        }
        return true;
    case 'x':
    case 127: {
        // Takes whatever decal is under the mouse, without regard to "Hide different".
        int i = locked() ? -1 : decal_under(x, z, false);
        if (i >= 0)
            delete_decal(i);
        return true;
    }
    case '{':
        // The two factors are inverses, so one press of each key brings the group back to its
        // former spread.
        scale_group(15.0f / 16);
        return true;
    case '}':
        scale_group(16.0f / 15);
        return true;
    default:
        return false;
    }
}

std::string decal_text()
{
    if (!has_selection())
        return "[none]";
    return (*decal_list())[editor.decal].name;
}
