// Any bytes as a server settings file: every line is used or named, and the
// options stay within their bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/server_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ServerConfig c;
    std::vector<std::string> problems;
    apply_server_settings(std::string(reinterpret_cast<const char *>(data), size), &c, &problems);
    if (c.max_riders < 1 || c.max_riders > slot_count || c.port < 1 || c.port > 65535 || c.motd.size() > 200)
        abort();
    if (c.fake_loss < 0 || c.fake_loss > 100 || c.fake_lag < 0 || c.fake_lag > 1 || c.timeout < 1)
        abort();
    return 0;
}
