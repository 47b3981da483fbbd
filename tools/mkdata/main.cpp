// mkdata OUTPUT_DIR [--maps DIR] [--describe]
// Generates the default game data into OUTPUT_DIR/zzzz.saf. With --maps the
// track minimaps are also written as DIR/<track>-map.png (for the README);
// --describe prints the courses' control points with their distances.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkdata/build.h"

int main(int argc, char **argv)
{
    BuildOptions options;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--maps") && i + 1 < argc)
            options.maps_dir = argv[++i];
        else if (!strcmp(argv[i], "--describe"))
            options.describe = true;
        else if (argv[i][0] == '-') {
            fprintf(stderr, "usage: mkdata OUTPUT_DIR [--maps DIR] [--describe]\n");
            return 2;
        } else
            options.output_dir = argv[i];
    }
    if (options.output_dir.empty() && !options.describe) {
        fprintf(stderr, "usage: mkdata OUTPUT_DIR [--maps DIR] [--describe]\n");
        return 2;
    }
    return build_game_data(options) ? 0 : 1;
}
