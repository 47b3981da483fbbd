// The model and shape tables live for the whole run in the game; the tests
// empty them at the end so the leak check sees only real leaks.
#include <gtest/gtest.h>

#include "formats/shape.h"
#include "render/model.h"

namespace
{
struct ReleaseTables : ::testing::Environment {
    void TearDown() override
    {
        delete_models(true);
        clear_shape_cache();
    }
};

const auto *release_tables = ::testing::AddGlobalTestEnvironment(new ReleaseTables);
} // namespace
