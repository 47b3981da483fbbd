/*
 * Builds the game data in one run: each course definition becomes a course, then ground, then
 * archive members, after which the base data, the series and the icons follow and the archive is
 * written. Members gather in the global data_output, so they must all be added before the archive
 * is written at the end. In describe mode the courses are only built and printed, and no file is
 * written.
 */
#include "tools/mkdata/build.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/mkdata/course.h"
#include "tools/mkdata/icon.h"
#include "tools/mkdata/output.h"
#include "tools/mkdata/series.h"
#include "tools/mkdata/track_files.h"
#include "tools/mkdata/track_ground.h"

static void describe(const Course &c)
{
    printf("%s: loop %.0f ft, chute %.0f ft joining at %.0f ft\n", c.def->dir.c_str(), c.loop.length, c.chute.length,
           c.join_at);
    for (size_t i = 0; i < c.def->loop.size(); i++) {
        const CoursePoint &p = c.def->loop[i];
        float best = 1e30f, at = 0;
        // Samples lie in field coordinates but points are stored without the offset: with an
        // offset of 50, a point at x 100 is looked for at 150, while the line printed below still
        // shows 100.
        for (const PathSample &s : c.loop.samples) {
            float d = std::hypot(s.x - (p.x + c.def->offset), s.z - (p.z + c.def->offset));
            if (d < best)
                best = d, at = s.s;
        }
        printf("  point %2zu (%6.0f %6.0f) at %6.0f ft\n", i, p.x, p.z, at);
    }
    // Indexed by the value of FeatureKind, so the names must keep the enum's order and a new kind
    // needs its name here too.
    static const char *const kinds[] = {"tabletop", "jump", "whoops", "berm", "sand", "hump"};
    for (const CourseFeature &f : c.def->features) {
        // Where it starts on the ground, for finding it in a race.
        const PathSample *start = &c.loop.samples.front();
        for (const PathSample &s : c.loop.samples)
            if (std::fabs(s.s - f.at) < std::fabs(start->s - f.at))
                start = &s;
        printf("  %-8s x%d at %6.0f ft (%6.0f %6.0f), %4.0f ft long, %4.1f ft high\n", kinds[(int)f.kind], f.count,
               f.at, start->x, start->z, f.length, f.height);
    }
}

static bool write_file(const std::string &path, const Bytes &bytes)
{
    // A failed open leaves the stream in a failed state in which the write does nothing, so the
    // one test at the end covers both.
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

// The icon at every size, laid out as the hicolor icon theme is, ready to
// install under share/icons.
static bool write_icons(const std::string &output_dir)
{
    for (int size : game_icon_sizes()) {
        std::string dir = output_dir + strf("/icons/hicolor/%dx%d/apps", size, size);
        // With an error code the call reports failure without throwing; the result is tested
        // below, before anything is written.
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        // Beside it first, so an interrupted build leaves no half icon.
        std::string path = dir + "/trialto.png", temporary = path + ".new";
        if (error || !write_file(temporary, game_icon_png(size)) || rename(temporary.c_str(), path.c_str()) != 0)
            return false;
    }
    return true;
}

bool build_game_data(const BuildOptions &options)
{
    // Members left from an earlier call in the same process would otherwise go into this archive
    // too.
    data_output.members.clear();
    for (const CourseDef &def : course_definitions()) {
        Course course = build_course(def);
        if (options.describe) {
            describe(course);
            continue;
        }
        TrackGround ground;
        build_track_ground(course, &ground);
        Bytes map = add_track_files(course, ground);
        // The map is held in its own bytes, so the ground can go before the early return below.
        free_track_ground(&ground);
        if (!options.maps_dir.empty() && !write_file(options.maps_dir + "/" + def.dir + "-map.png", map)) {
            fprintf(stderr, "mkdata: can't write the map of %s into %s\n", def.dir.c_str(), options.maps_dir.c_str());
            return false;
        }
    }
    if (options.describe)
        return true;
    add_base_data();
    add_series();
    if (!write_icons(options.output_dir)) {
        fprintf(stderr, "mkdata: can't write the icons into %s\n", options.output_dir.c_str());
        return false;
    }
    std::string path = options.output_dir + "/zzzz.saf";
    // Written under a temporary name first, so an interrupted build never
    // leaves a half archive that the build would take as up to date.
    std::string temporary = path + ".new";
    // The rename is tried only after a successful write, so a failed write leaves an earlier
    // archive untouched.
    if (!write_archive(temporary.c_str(), data_output.members) || rename(temporary.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "mkdata: can't write %s\n", path.c_str());
        remove(temporary.c_str());
        return false;
    }
    return true;
}
