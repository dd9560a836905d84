/*
 * Loads the plug-in once and hands each test its own session.
 */
#include "support/plugin_fixture.h"

#include <gtest/gtest.h>

namespace skyfork::test {

const standalone::Plugin& TestPlugin() {
    static const standalone::Plugin plugin(SKYFORK_PLUGIN_PATH);
    return plugin;
}

std::unique_ptr<standalone::Session> StartSession(bool declare, standalone::Faults faults) {
    auto session = std::make_unique<standalone::Session>(TestPlugin(), faults);
    const HxErr setup = session->GlobalSetup();
    EXPECT_EQ(setup, 0) << "global set-up failed: " << session->out().message;
    // Nothing is declared after a failed global set-up, yet the session is still returned, so
    // callers never get null.
    if (setup == 0 && declare) {
        const HxErr params = session->ParamsSetup();
        EXPECT_EQ(params, 0) << "parameter set-up failed: " << session->out().message;
    }
    return session;
}

}  // namespace skyfork::test
