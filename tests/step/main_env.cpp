/*
 * Registers the shared physics world with GoogleTest before main runs.
 */
#include "step_fixture.h"

static ::testing::Environment *const step_environment = ::testing::AddGlobalTestEnvironment(new StepEnvironment);
