// Any bytes as a ".saf" archive in a data root, then every member it lists
// opened through the file index and read to its end, with seeks inside and
// past it: no member reads bytes outside the archive file, and none more
// than its size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/datafile.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    fuzz_file("pack.saf", data, size);
    reset_data_roots(); // the index is built again from the new archive
    const char *const *list = file_list();
    for (int i = 0; list && list[i] && i < 64; i++) {
        std::string name = std::string("@") + list[i];
        DataStream *s = open_data(name.c_str(), "rb");
        if (!s)
            continue;
        size_t got = 0;
        char block[4096];
        for (size_t n; (n = get_block(s, block, sizeof block)) > 0;)
            if ((got += n) > size)
                abort();
        for (long at : {0L, 1L, (long)got, (long)size, 0x7fffffffffffffffL}) {
            if (seek_data(s, at)) {
                get_byte(s);
                if (data_position(s) < at)
                    abort();
            }
        }
        close_data(s);
    }
    return 0;
}
