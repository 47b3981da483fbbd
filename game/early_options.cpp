/*
 * Finds the options that are answered before the game starts, and prints the answers that are
 * plain text. early_option only classifies the command line and prints nothing; its result is
 * meant to be passed to answer_early_option, which does the printing. The check_data value is only
 * reported here, as the check itself needs more than this code has.
 */
#include "game/early_options.h"

#include <cstdio>
#include <cstring>

#include "core/version.h"

EarlyOption early_option(int argc, const char *const *argv)
{
    // Starts at 1 because argv[0] is the program's name. The first match wins, so "--version
    // --help" gives version. Other arguments are passed over without complaint.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // What follows "--" is not an option, so a demo file named "--help" can still be given
        // after it.
        if (strcmp(a, "--") == 0)
            break;
        if (strcmp(a, "--version") == 0)
            return EarlyOption::version;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0)
            return EarlyOption::help;
        if (strcmp(a, "--check-data") == 0)
            return EarlyOption::check_data;
    }
    return EarlyOption::none;
}

// Returns a string literal, which lives as long as the program, so the caller must not free it.
// The text is written by hand: a new or changed option needs its line edited here too, with the
// descriptions kept in their column.
const char *usage_text()
{
    return "Usage: trialto [options] [--] [demo file]\n"
           "\n"
           "Options that take a value accept it as the next argument or after '='.\n"
           "  --track NAME               track to load at start\n"
           "  --connect ADDRESS          join a race server (a leading \"trialto:\" is ignored)\n"
           "  --password TEXT            password sent when connecting\n"
           "  --editor                   the track editor joins the view cycle (tab)\n"
           "  --practice                 practice race\n"
           "  --warp                     race as fast as possible, then start the next\n"
           "  --learn, --nolearn         robots learn racing lines from you and save them\n"
           "  --erode X                  strength of the ruts, 0..100\n"
           "  --width N, --height N      window size\n"
           "  --depth N, --zdepth N      colour and depth-buffer bits\n"
           "  --lock-fps F               fixed frame rate\n"
           "  --detail X                 terrain detail factor\n"
           "  --texture-detail N         model texture levels skipped, 0..4\n"
           "  --ground-texture-detail N  ground texture levels skipped, 0..4\n"
           "  --lod-scale X, --lod-bias X  model level of detail\n"
           "  --max-detail-distance X    accepted, no effect\n"
           "  --roostfrequency N         roost thrown, 0..1000\n"
           "  --chase-center X,Y,Z       point the chase camera looks at\n"
           "  --draw-fps N, --draw-time N, --draw-ping N, --draw-speed N,\n"
           "  --draw-render-stats N      overlays\n"
           "  --hidden-hud, --hidden-pause  draw no HUD, no \"Paused\"\n"
           "  --fugly                    flat shading and simple drawing\n"
           "  --novertexarrays           draw without vertex arrays\n"
           "  --glfinish                 glFinish after each frame\n"
           "  --nosound                  no sound\n"
           "  --nommx                    no MMX compositing\n"
           "  --record-audio FILE        write the sound to a file instead of playing it\n"
           "  --record-video             every frame to standard output as a PPM\n"
           "  --rotate-lineup N          lineup rotation of races started from the menu\n"
           "  --accurate-skip            seeking re-simulates exactly\n"
           "  --fake-lag MS, --fake-loss PERCENT  simulate a bad network\n"
           "  --print-orientation        print the rider camera every frame\n"
           "  --debug, --super-debug     more log lines\n"
           "  --open-home                open the home directory and quit\n"
           "  --check-data               find the game data and its tracks, then quit\n"
           "  --version                  print the version and quit\n"
           "  --help                     print this text and quit\n";
}

// For none and check_data this prints nothing and still returns 0, so the result does not tell
// whether an answer was given. The usage text goes through fputs, which would leave a percent sign
// in it alone and adds no newline of its own.
int answer_early_option(EarlyOption option)
{
    if (option == EarlyOption::version)
        printf("Trialto %s\n", program_version());
    else if (option == EarlyOption::help)
        fputs(usage_text(), stdout);
    return 0;
}
