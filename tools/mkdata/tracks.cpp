// The courses of the default data. Distances along a loop ("at") count from
// its first point in riding order; `mkdata --describe` prints where each
// control point lies, which is how features are placed.
#include "tools/mkdata/course.h"
#include "tools/mkdata/track_ground.h"

namespace
{

using K = FeatureKind;

CourseDef zaroviruru()
{
    CourseDef d;
    d.dir = "zaroviruru";
    d.title = "Zaroviruru";
    d.size_exponent = 9;
    d.spacing = 2.5f; // a 2560 ft square: the course in the middle, wooded hills around it
    d.offset = 640;
    d.surround = 450;
    d.hill_height = 70;
    d.surround_surface = surface_grass;
    d.base_height = 20;
    d.roll_height = 5;
    d.roll_wavelength = 700;
    d.track_surface = surface_dirt;
    d.verge_surface = surface_grass;
    d.start_surface = surface_hardpack;
    d.loop = {
        // top straight, riding towards -x: finish line, tabletop
        {1050, 260, 30},
        {850, 262, 30},
        {600, 258, 30},
        {350, 262, 30},
        {200, 275, 32},
        // down the left side: whoops, triple
        {130, 390, 30},
        {120, 600, 30},
        {122, 850, 30},
        {135, 1075, 32},
        // bottom straight, riding towards +x: sand section, double
        {230, 1170, 30},
        {450, 1174, 30},
        {700, 1168, 30},
        {950, 1164, 30},
        {1050, 1160, 34},
        // first turn (where the start chute comes in), then back towards -x
        {1180, 1100, 46},
        {1218, 990, 52},
        {1180, 880, 44},
        {1050, 820, 32},
        {850, 820, 30},
        {650, 822, 30},
        {450, 820, 32},
        // left hairpin, then towards +x: tabletops
        {330, 770, 34},
        {282, 650, 34},
        {330, 530, 34},
        {450, 480, 32},
        {650, 480, 30},
        {850, 482, 30},
        {1050, 480, 32},
        // right hairpin back onto the top straight
        {1140, 440, 34},
        {1162, 370, 34},
        {1135, 300, 34},
    };
    // The start straight: from the gate pad it narrows into the wide first turn.
    d.chute = {{760, 990, 146}, {850, 990, 120}, {940, 990, 80}, {1030, 991, 56}, {1120, 990, 50}, {1215, 990, 52}};
    d.finish_at = 2560; // on the bottom straight, ahead of where the start straight comes in
    d.checkpoint_spacing = 80;
    d.gate_places = 40;
    d.gate_pitch = 3.5f;
    d.features = {
        {K::tabletop, 250, 90, 6, 1},     {K::hump, 500, 60, 2.5f, 1},    {K::berm, 800, 230, 3, 1},
        {K::whoops, 1070, 200, 1.8f, 12}, {K::jump, 1330, 210, 7, 3},     {K::berm, 1640, 200, 3, 1},
        {K::sand, 1850, 400, 0, 1},       {K::jump, 2330, 130, 6, 2},     {K::berm, 2690, 440, 4, 1},
        {K::tabletop, 3250, 100, 5, 1},   {K::hump, 3440, 50, 2.5f, 1},   {K::jump, 3560, 140, 6, 2},
        {K::berm, 3790, 470, 4, 1},       {K::tabletop, 4350, 110, 7, 1}, {K::tabletop, 4600, 120, 5, 1},
        {K::berm, 4940, 270, 3.5f, 1},
    };
    d.stadium = false;
    d.seed = 1501;
    d.sun[0] = 0.55f, d.sun[1] = 0.45f, d.sun[2] = 0.4f;
    return d;
}

CourseDef tarvisko()
{
    CourseDef d;
    d.dir = "tarvisko";
    d.title = "Tarvisko Arena";
    d.size_exponent = 8;
    d.spacing = 2.0f; // a 1024 ft square: the arena floor in the middle, walled, stands around it
    d.offset = 256;
    d.surround = 230;
    d.hill_height = 54;
    d.surround_surface = surface_hardpack;
    d.base_height = 10;
    d.roll_height = 0;
    d.roll_wavelength = 1;
    d.track_surface = surface_hardpack;
    d.verge_surface = surface_dirt;
    d.start_surface = surface_hardpack;
    d.loop = {
        {400, 85, 30},  {300, 85, 22},  {200, 85, 20},  {110, 88, 20},  // triple
        {62, 140, 22},  {55, 250, 20},  {62, 380, 22},                  // whoops
        {115, 455, 22}, {250, 460, 20}, {405, 458, 22},                 // double, tabletop
        {458, 405, 24}, {405, 352, 22}, {300, 350, 20}, {180, 350, 22}, // rhythm
        {122, 288, 24}, {180, 226, 22}, {300, 225, 20}, {400, 226, 26}, // triple
        {462, 155, 36},
    };
    d.chute = {{200, 155, 72}, {260, 155, 56}, {320, 155, 42}, {380, 156, 36}, {430, 156, 36}, {460, 155, 36}};
    d.finish_at = 1720; // on the back straight, ahead of where the start chute comes in
    d.checkpoint_spacing = 45;
    d.gate_places = 20;
    d.gate_pitch = 3.4f;
    d.features = {
        {K::jump, 110, 150, 5, 3},    {K::berm, 285, 100, 2.5f, 1},  {K::whoops, 400, 190, 1.5f, 12},
        {K::berm, 605, 115, 2.5f, 1}, {K::jump, 740, 90, 5, 2},      {K::tabletop, 860, 100, 4.5f, 1},
        {K::berm, 1000, 150, 3, 1},   {K::jump, 1170, 180, 3.5f, 4}, {K::berm, 1390, 150, 3, 1},
        {K::jump, 1570, 110, 5, 2},   {K::berm, 1780, 180, 3, 1},
    };
    d.stadium = true;
    d.seed = 2207;
    d.sun[0] = -0.2f, d.sun[1] = 0.95f, d.sun[2] = 0.25f;
    return d;
}

// Generated: a sand track in the hills, and a supercross in a stadium.
CourseRecipe kelvasand()
{
    CourseRecipe r;
    r.dir = "kelvasand";
    r.title = "Kelvasand";
    r.seed = 4403;
    r.stadium = false;
    r.length = 4600;
    r.corners = 10;
    r.jumps = 5;
    r.rhythm = 1;
    r.whoops = 2;
    r.track_surface = surface_sand;
    r.sand_fraction = 0;
    return r;
}

CourseRecipe orvala()
{
    CourseRecipe r;
    r.dir = "orvala";
    r.title = "Orvala Dome";
    r.seed = 9120;
    r.stadium = true;
    r.length = 1900;
    r.corners = 10;
    r.jumps = 4;
    r.rhythm = 3;
    r.whoops = 1;
    r.track_surface = surface_dirt;
    r.sand_fraction = 0.25f;
    return r;
}

} // namespace

const std::vector<CourseDef> &course_definitions()
{
    static const std::vector<CourseDef> courses = {zaroviruru(), tarvisko(), generate_course(kelvasand()),
                                                   generate_course(orvala())};
    return courses;
}
