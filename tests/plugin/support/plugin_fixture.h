// Shared by the tests that drive the built plug-in through its exports with the
// standalone host. One Plugin per test process; a Session per test.
#pragma once

#include <memory>

#include "skyfork/standalone/testing.h"

namespace skyfork::test {

// The plug-in at SKYFORK_PLUGIN_PATH, loaded on first use and kept for the process.
const standalone::Plugin& TestPlugin();

// A session after a successful global set-up and, when declare is true, a
// successful parameter set-up; records a test failure when either fails.
std::unique_ptr<standalone::Session> StartSession(bool declare = true, standalone::Faults faults = {});

}  // namespace skyfork::test
