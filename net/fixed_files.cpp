// The fixed files' digest both ends of the handshake compare: a rider whose
// bike collides with edited shapes would ride a different race from ours.
#include <cstdio>

#include "core/datafile.h"
#include "net/protocol.h"
#include "sim/collision.h"

void fixed_files_digest(uint8_t out[hash_bytes])
{
    file_list(); // the "@" names reach into the archive only through the index
    char hex[2 * hash_bytes + 1];
    stock_shapes_digest(hex);
    for (int i = 0; i < hash_bytes; i++) {
        unsigned byte = 0;
        sscanf(hex + 2 * i, "%2x", &byte);
        out[i] = static_cast<uint8_t>(byte);
    }
}

bool fixed_files_stock()
{
    file_list();
    return stock_shapes_unmodified();
}
