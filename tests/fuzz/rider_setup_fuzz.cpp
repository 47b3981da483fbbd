// Any bytes as a trialto-ride bike setup ("key=value" lines): reading never
// fails, and the setup it makes, written out and read again, writes the same
// text (every value read lands on one the writer can say).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/datafile.h"
#include "core/setup.h"
#include "fuzz/fuzz_files.h"
#include "sim/rider_setup.h"

namespace
{
std::string written(const BikeSetup &setup)
{
    std::string path = fuzz_directory() + "setup";
    DataStream *out = open_data(path.c_str(), "wb");
    if (!out)
        abort();
    write_setup(setup, out);
    close_data(out);
    std::string text;
    DataStream *in = open_data(path.c_str(), "rb");
    for (int c; in && (c = get_byte(in)) >= 0;)
        text += (char)c;
    if (in)
        close_data(in);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    BikeSetup setup;
    std::string unknown;
    read_setup_text(setup, text.c_str(), &unknown);
    std::string once = written(setup);
    BikeSetup again;
    std::string unknown_again;
    read_setup_text(again, once.c_str(), &unknown_again);
    if (written(again) != once)
        abort();
    return 0;
}
