// The fixed files' digest of the generated game data in the build tree, as
// the server started from it expects a client to send.
#pragma once

#include <array>
#include <cstdlib>

#include "core/datafile.h"
#include "net/protocol.h"

// Worked out once, whichever scripted rider's thread asks first; the others
// wait for it (the data index is no place for two threads at once).
inline const uint8_t *build_tree_fixed_digest()
{
    static const std::array<uint8_t, hash_bytes> digest = [] {
        std::array<uint8_t, hash_bytes> d{};
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        free_index();
        reset_data_roots();
        fixed_files_digest(d.data());
        unsetenv("QZ_HOME");
        free_index();
        reset_data_roots();
        return d;
    }();
    return digest.data();
}
