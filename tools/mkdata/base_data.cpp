#include "tools/mkdata/build.h"

void add_base_data() {}
