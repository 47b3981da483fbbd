// Sends the layer's log to a temporary file for one test and reads it back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/log_internal.h"
#include "platform/platform.h"

struct LogCapture {
    std::string path;

    LogCapture()
    {
        char name[] = "/tmp/trialto_platform_logXXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
        setenv("HOLM_LOGFILE", path.c_str(), 1);
        unsetenv("HOLM_LOGFILE_FLAGS");
        reset_log();
    }
    ~LogCapture()
    {
        reset_log();
        unsetenv("HOLM_LOGFILE");
        remove(path.c_str());
    }
    std::string text() const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
