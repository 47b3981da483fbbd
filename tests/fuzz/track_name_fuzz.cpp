// Any bytes as a track's "desc" file: the first line becomes the name shown
// in the track menu, and the catalogue stays whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "fuzz/fuzz_files.h"
#include "track/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    fuzz_file("mx/desc", data, size);
    int n = scan_track_names({"mx/terrain.hf", "other/terrain.hf.gz", "mx/terrain.hf.gz"}, nullptr);
    if (n != 2 || track_catalogue.names.size() != 2)
        abort();
    std::string shown = track_display_name("mx");
    if (shown.find('\n') != std::string::npos || shown.find('\r') != std::string::npos ||
        shown.find('\0') != std::string::npos)
        abort();
    if (shown.size() > size)
        abort();
    return 0;
}
