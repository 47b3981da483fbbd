#include "sim_fixture.h"

// Registered before gtest_main runs the tests.
static ::testing::Environment *const physics_environment = ::testing::AddGlobalTestEnvironment(new PhysicsEnvironment);
