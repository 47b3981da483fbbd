// trialto-server: serves races on one track until SIGINT or SIGTERM.
//
//   trialto-server [--track DIR] [--laps N | --minutes M] [--port P]
//                  [--password W] [--max-riders N] [--erode N]
//                  [--warmup SECONDS] [--pause SECONDS] [--home DIR]
//                  [--fake-lag MS] [--fake-loss PERCENT] [--motd TEXT]
//                  [--sendfile accept|deny] [--no-arcade yes|no]
//                  [--off-course-bias SECONDS] [--off-course-scale X]
//                  [--knockout "TICKS ..."] [--config FILE]
//
// FILE holds the same settings as "key=value" lines (key = the option
// without its dashes); the command line overrides it.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <time.h>

#include "server/server.h"
#include "server/server_setup.h"

namespace
{
volatile sig_atomic_t stop_requested = 0;

void on_signal(int)
{
    stop_requested = 1;
}

double seconds_now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void usage(FILE *out)
{
    fputs("usage: trialto-server [--track DIR] [--laps N | --minutes M] [--port P] [--password W]\n"
          "                      [--max-riders N] [--erode N] [--warmup SECONDS] [--pause SECONDS]\n"
          "                      [--home DIR] [--fake-lag MS] [--fake-loss PERCENT] [--motd TEXT]\n"
          "                      [--sendfile accept|deny] [--no-arcade yes|no]\n"
          "                      [--off-course-bias SECONDS] [--off-course-scale X]\n"
          "                      [--knockout \"TICKS ...\"] [--config FILE]\n",
          out);
}
} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
    ServerConfig config;
    std::string error;
    if (!parse_server_arguments(argc, argv, &config, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        usage(stderr);
        return 2;
    }
    struct sigaction sa {
    };
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (!start_server(config) || !load_server_track() || !open_server_socket())
        return 1;
    open_next_race();
    double origin = seconds_now();
    while (!stop_requested) {
        pollfd p{server.socket, POLLIN, 0};
        poll(&p, 1, 2); // wakes for datagrams, else at least every tick
        server_step(seconds_now() - origin);
    }
    server_log("Stopping");
    stop_server();
    return 0;
}
