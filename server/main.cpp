// trialto-server: serves races on one track until SIGINT or SIGTERM.
// `trialto-server --help` lists the options (server/server_settings.cpp);
// a settings file (--config FILE) holds the same as "key=value" lines (key =
// the option without its dashes), and the command line overrides it.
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
#include "server/server_settings.h"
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
} // namespace

int main(int argc, char **argv)
{
    // Everything about the command line is settled before the data, the
    // track or the socket is touched.
    ParsedArguments args;
    int answered = answer_arguments(server_program(), argc, argv, &args, stdout, stderr);
    if (answered >= 0)
        return answered;
    ServerConfig config;
    std::string error;
    if (!apply_server_arguments(args, &config, &error))
        return refuse_arguments(server_program(), error, stderr);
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
