// Loading the test-only plug-ins and reaching their control block.
#pragma once

#include <string>

#include "fake_plugin/fake_control.h"

namespace skyfork::test {

// variant: good, bad_kind, bad_match, bad_entry, no_registration, no_filter_main, refuses
std::string FakePluginPath(const std::string& variant = "good");
// The good plug-in's control block, zeroed.
FakeControl& ResetFake();
FakeControl& Fake();

}  // namespace skyfork::test
