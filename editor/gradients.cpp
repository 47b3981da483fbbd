// Gradients: straight segments on the map carrying a profile of heights, the
// shapes the gradient brushes stamp into the ground; and "edinfo", where they
// are kept with the track.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "editor/editor.h"
#include "track/terrain.h"

namespace
{
// Keeps the list of gradients and evaluates, edits and stores their height profiles. A profile is
// a row of points ordered by distance from the gradient's start, and a point's curve flag
// describes the segment from it to the next point. The editing functions work on the gradient
// chosen by editor.gradient, and report changes through editor_changed(). A press picks a handle
// and records it in editor.drag, the drag functions act on that value, and gradient_release()
// brings a stretched flat profile up to date. The profile can also be sampled from the terrain and
// thinned, and the whole list is written and read as text lines.
float segment_slope(const Gradient &g, int i)
{
    const ProfilePoint &a = g.points[i], &b = g.points[i + 1];
    float d = b.position - a.position;
    return d != 0 ? (b.height - a.height) / d : 0;
}

// Flat means at most two points, with no height; an empty profile counts too. Such a gradient
// carries no shape to protect, so its ends may be dragged freely.
bool is_flat(const Gradient &g)
{
    if (g.points.size() > 2)
        return false;
    for (const ProfilePoint &p : g.points)
        if (p.height != 0)
            return false;
    return true;
}

// The pointer leads into the vector, so it must not be used after a gradient has been added.
Gradient *current()
{
    if (editor.gradient < 0 || editor.gradient >= (int)editor.gradients.size())
        return nullptr;
    return &editor.gradients[editor.gradient];
}

// Pass (a) of the thinning: runs of points lying on one straight line become
// one "Line" segment.
void thin_straight_runs(Gradient &g, float l)
{
    auto &p = g.points;
    int e = (int)p.size() - 1;
    const float tolerance = std::exp2(-13.0f);
    // Works from the end to the start, so erasing points leaves the lower indices valid. With
    // spacing 1 and heights 0, 1, 2, 3, 3, the last point joins no run; from position 3 the run
    // reaches back to 0, and the points at 1 and 2 go.
    while (e > 1) {
        int first = e - 1;
        while (first > 0) {
            int j = first - 1;
            float line = (p[e].height - p[j].height) / (p[e].position - p[j].position);
            // A segment joins the run if its slope is within 2^-13 of the slope of the line from
            // its start to the run's end.
            if (std::fabs(segment_slope(g, j) - line) > tolerance)
                break;
            first = j;
        }
        // A run needs three points and a length of about 2.83 spacings; shorter ones stay as curve
        // points for the next pass.
        if (e - first + 1 >= 3 && p[e].position - p[first].position >= 2 * std::sqrt(2.0f) * l) {
            p.erase(p.begin() + first + 1, p.begin() + e);
            p[first].curve = 0;
            e = first;
        } else {
            e--;
        }
    }
}

// Pass (b): curve points lying close to the line through their neighbours go,
// with a tolerance doubled pass by pass.
void thin_curve_points(Gradient &g)
{
    auto &p = g.points;
    // Six passes, from 1/128 to 1/4. Between neighbours (0, 0) and (4, 2), a point (1, 0.6) is 0.1
    // off the line: it survives 1/16 and goes at 1/8 if its neighbours are still the same.
    for (float tau = 1.0f / 128; tau <= 0.25f; tau *= 2)
        for (int i = (int)p.size() - 2; i >= 1; i--) {
            // Both segments at the point must be curves, otherwise removing it would move an end
            // of a straight segment found by the first pass.
            if (!p[i - 1].curve || !p[i].curve)
                continue;
            const ProfilePoint &a = p[i - 1], &b = p[i + 1];
            float f = (p[i].position - a.position) / (b.position - a.position);
            float line = a.height + f * (b.height - a.height);
            if (std::fabs(p[i].height - line) <= tau)
                p.erase(p.begin() + i);
        }
}

// A step of 0 turns rounding off. With step 0.5, 1.3 becomes 1.5.
float rounded(float v, float step)
{
    return step != 0 ? std::round(v / step) * step : v;
}
} // namespace

float gradient_length(const Gradient &g)
{
    return std::hypot(g.x1 - g.x0, g.z1 - g.z0);
}

// The slope that a curve takes at point i. An end point uses its one segment, a straight neighbour
// passes on its own slope so that the curve joins it without a kink, and between two curves the
// mean is taken.
float profile_slope(const Gradient &g, int i)
{
    int n = (int)g.points.size();
    if (n < 2)
        return 0;
    if (i <= 0)
        return segment_slope(g, 0);
    if (i >= n - 1)
        return segment_slope(g, n - 2);
    if (!g.points[i - 1].curve)
        return segment_slope(g, i - 1);
    if (!g.points[i].curve)
        return segment_slope(g, i);
    return (segment_slope(g, i - 1) + segment_slope(g, i)) / 2;
}

// Before the first point and from the last one on, the end heights carry on level; an empty
// profile is 0 throughout.
float profile_of(const Gradient &g, float x)
{
    const auto &p = g.points;
    int n = (int)p.size();
    if (n == 0)
        return 0;
    if (x < p[0].position)
        return p[0].height;
    for (int i = 0; i + 1 < n; i++) {
        if (x >= p[i + 1].position)
            continue;
        // Not zero: earlier segments were passed because x had reached their ends, so x is at or
        // after this segment's start and before its end.
        float d = p[i + 1].position - p[i].position;
        float f = (x - p[i].position) / d;
        float h0 = p[i].height, h1 = p[i + 1].height;
        if (!p[i].curve)
            return h0 + f * (h1 - h0);
        // The cubic runs over f from 0 to 1, so the slopes are scaled by the segment's length.
        // With both slopes 0 and heights 0 and 2, the middle gives 1.5 - 0.5 = 1.
        float a = profile_slope(g, i) * d, b = profile_slope(g, i + 1) * d;
        return h0 + a * f + (3 * (h1 - h0) - 2 * a - b) * f * f + (a + b + 2 * (h0 - h1)) * f * f * f;
    }
    return p[n - 1].height;
}

float profile(float x)
{
    const Gradient *g = current();
    return g ? profile_of(*g, x) : 0;
}

void flatten_gradient()
{
    Gradient *g = current();
    if (!g)
        return;
    float len = gradient_length(*g);
    // Two straight points of height 0 span the present length, replacing whatever profile there
    // was. The selected point is dropped because its index may no longer exist.
    g->points = {{0, 0, 0}, {len, 0, 0}};
    editor.point = -1;
    editor_changed();
}

void new_gradient()
{
    float x, z;
    screen_to_world(editor.width / 2.0f, editor.height / 2.0f, &x, &z);
    // Starts in the middle of the view and runs 50 units along x; flatten_gradient() then supplies
    // the points.
    editor.gradients.push_back({x, z, x + 50, z, {}});
    editor.gradient = (int)editor.gradients.size() - 1;
    flatten_gradient();
}

void copy_gradient()
{
    Gradient *g = current();
    if (!g) {
        editor.message = "No gradient selected";
        return;
    }
    Gradient c = *g;
    float dx = g->x1 - g->x0, dz = g->z1 - g->z0, len = std::hypot(dx, dz);
    if (len > 0) {
        // The copy is moved 10 units at right angles, so it does not hide the original: one
        // running along +x is copied 10 units up the screen. Its length, and so its profile, stays
        // the same.
        float ox = 10 * dz / len, oz = -10 * dx / len;
        c.x0 += ox;
        c.x1 += ox;
        c.z0 += oz;
        c.z1 += oz;
    }
    editor.gradients.push_back(c);
    editor.gradient = (int)editor.gradients.size() - 1;
    editor_changed();
}

void set_from_terrain()
{
    Gradient *g = current();
    if (!g || !editor.terrain)
        return;
    float l = editor.terrain->spacing, len = gradient_length(*g);
    float ex = len > 0 ? (g->x1 - g->x0) / len : 1, ez = len > 0 ? (g->z1 - g->z0) / len : 0;
    g->points.clear();
    auto sample = [&](float pos) {
        g->points.push_back({pos, reference_height(g->x0 + ex * pos, g->z0 + ez * pos), 1});
    };
    int steps = 0;
    // Positions are multiplied out from the step count instead of summed, so rounding errors do
    // not build up. Length 10.5 with spacing 4 samples 0, 4 and 8, and the line after the loop
    // adds the exact end at 10.5.
    for (float pos = 0; pos < len; pos = ++steps * l)
        sample(pos);
    sample(len);
    // Straight runs go first, because the second pass relies on their cleared curve flags to leave
    // them alone.
    thin_straight_runs(*g, l);
    thin_curve_points(*g);
    editor.point = -1;
    editor_changed();
}

// ---- "Gradient Placement" ----

void gradient_press(float x, float z)
{
    Gradient *g = current();
    if (!g)
        return;
    float rho = pick_radius();
    // The selected gradient's handles are tried first, so they win where handles overlap. Drag 1
    // means the start and 2 the end.
    if (std::hypot(x - g->x0, z - g->z0) < rho) {
        editor.drag = 1;
        return;
    }
    if (std::hypot(x - g->x1, z - g->z1) < rho) {
        editor.drag = 2;
        return;
    }
    editor.drag = 0;
    // Pressing another gradient's handle just selects it; moving it takes a second press. The
    // search runs backwards so that the one drawn last wins.
    for (int i = (int)editor.gradients.size() - 1; i >= 0; i--) {
        const Gradient &o = editor.gradients[i];
        if (std::hypot(x - o.x0, z - o.z0) < rho || std::hypot(x - o.x1, z - o.z1) < rho) {
            editor.gradient = i;
            editor.point = -1;
            return;
        }
    }
}

void gradient_drag(float x, float z)
{
    Gradient *g = current();
    if (!g || editor.drag == 0)
        return;
    bool flat = is_flat(*g);
    if (editor.drag == 1) {
        if (!flat) {
            // The end is shifted before the start is overwritten, since the shift is measured from
            // the old start. The whole gradient moves and keeps its length.
            g->x1 += x - g->x0;
            g->z1 += z - g->z0;
        }
        g->x0 = x;
        g->z0 = z;
    } else if (flat) {
        g->x1 = x;
        g->z1 = z;
    } else {
        float dx = x - g->x0, dz = z - g->z0, d = std::hypot(dx, dz);
        if (d > 0) {
            // The end of a shaped profile only turns about the start. The length comes from the
            // last point, not from the present ends, so it cannot drift: length 50 with the
            // pointer at (6, 8) from the start puts the end at (30, 40).
            float len = g->points.back().position;
            g->x1 = g->x0 + dx / d * len;
            g->z1 = g->z0 + dz / d * len;
        }
    }
    editor_changed();
}

void gradient_release()
{
    Gradient *g = current();
    // Dragging a flat gradient leaves its last point at the old length; this resets it to the new
    // one.
    if (g && editor.drag != 0 && is_flat(*g))
        flatten_gradient();
}

// ---- "Gradient Edit" ----

void profile_press(float x, float z)
{
    Gradient *g = current();
    editor.drag = 0;
    if (!g)
        return;
    // Turns the map position back into profile distance and height, the reverse of the plot in
    // draw_gradients().
    float p = x - g->x0, h = g->z0 - z, rho = pick_radius();
    auto &pts = g->points;
    for (int i = 0; i < (int)pts.size(); i++)
        if (std::hypot(p - pts[i].position, h - pts[i].height) < rho) {
            editor.point = i;
            editor.drag = 1;
            set_widget_value(w_segment_type, pts[i].curve);
            return;
        }
    for (int i = 0; i + 1 < (int)pts.size(); i++)
        if (p > pts[i].position && p < pts[i + 1].position) {
            // A press between two points splits their segment there, and the new point takes over
            // the segment's type. The drag then continues with it.
            pts.insert(pts.begin() + i + 1, {p, h, pts[i].curve});
            editor.point = i + 1;
            editor.drag = 1;
            editor_changed();
            return;
        }
}

void profile_drag(float x, float z)
{
    Gradient *g = current();
    if (!g || editor.drag != 1 || editor.point < 0 || editor.point >= (int)g->points.size())
        return;
    auto &pts = g->points;
    int i = editor.point;
    float step = widget_value(w_granularity);
    float p = rounded(x - g->x0, step), h = rounded(g->z0 - z, step);
    pts[i].height = h;
    int last = (int)pts.size() - 1;
    // End points change in height alone, so the profile keeps its length. An inner point that
    // reaches a neighbour is removed and the drag ends: with neighbours at 10 and 20 and step 1, a
    // pointer at 19.6 rounds to 20 and deletes it.
    if (i > 0 && i < last) {
        if (p <= pts[i - 1].position || p >= pts[i + 1].position) {
            pts.erase(pts.begin() + i);
            editor.point = -1;
            editor.drag = 0;
        } else {
            pts[i].position = p;
        }
    }
    editor_changed();
}

// ---- "edinfo" ----

std::string edinfo_text()
{
    std::string s;
    char line[256];
    for (const Gradient &g : editor.gradients) {
        snprintf(line, sizeof line, "add_gradient %f %f %f %f\n", g.x0, g.z0, g.x1, g.z1);
        s += line;
        // Points follow their gradient's line without naming it, so the order of the lines carries
        // the link between them.
        for (const ProfilePoint &p : g.points) {
            snprintf(line, sizeof line, "add_point %d %f %f\n", p.curve, p.position, p.height);
            s += line;
        }
    }
    return s;
}

bool write_edinfo(const std::string &path)
{
    DataStream *out = open_data(path.c_str(), "wb");
    if (!out) {
        show_message("Can't open 'edinfo'\n");
        return false;
    }
    put_string(out, edinfo_text().c_str());
    // Buffered data may fail to be written only at the flush, so the result is taken here, before
    // the stream is closed.
    bool ok = flush_data(out) && !data_error(out);
    close_data(out);
    if (!ok)
        show_message("Can't open 'edinfo'\n");
    return ok;
}

namespace
{
// The word at the start of s, followed by white space or the end.
const char *after_word(const char *s, const char *word)
{
    size_t n = strlen(word);
    // The check on the next character keeps a longer word such as "add_pointer" from passing as
    // "add_point".
    if (strncmp(s, word, n) != 0 || (s[n] && !isspace((unsigned char)s[n])))
        return nullptr;
    return s + n;
}
} // namespace

void read_edinfo_stream(DataStream *in)
{
    editor.gradients.clear();
    editor.gradient = -1;
    char line[1001];
    while (get_line(in, line, sizeof line)) {
        const char *s = line;
        while (*s && isspace((unsigned char)*s))
            s++;
        if (const char *rest = after_word(s, "add_gradient")) {
            Gradient g{};
            if (sscanf(rest, "%f %f %f %f", &g.x0, &g.z0, &g.x1, &g.z1) == 4) {
                editor.gradients.push_back(g);
                editor.gradient = (int)editor.gradients.size() - 1;
            }
        } else if (const char *rest = after_word(s, "add_point")) {
            int kind;
            float p, h;
            // editor.gradient doubles as the gradient being filled, so points before the first
            // gradient are ignored and the last one read ends up selected. A kind other than 1 is
            // read as straight.
            if (sscanf(rest, "%d %f %f", &kind, &p, &h) == 3 && editor.gradient >= 0)
                editor.gradients[editor.gradient].points.push_back({p, h, (uint8_t)(kind == 1 ? 1 : 0)});
        }
    }
}

bool read_edinfo(const std::string &path)
{
    DataStream *in = open_data(path.c_str(), "rb");
    if (!in) {
        // Without a file the list is still emptied, so gradients of a track loaded earlier do not
        // remain.
        editor.gradients.clear();
        editor.gradient = -1;
        return false;
    }
    read_edinfo_stream(in);
    close_data(in);
    return true;
}
