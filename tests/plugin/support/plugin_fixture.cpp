#include "support/plugin_fixture.h"

#include <gtest/gtest.h>

namespace skyfork::test {

const host::Plugin& TestPlugin() {
    static const host::Plugin plugin(SKYFORK_PLUGIN_PATH);
    return plugin;
}

std::unique_ptr<host::Session> StartSession(bool declare, host::Faults faults) {
    auto session = std::make_unique<host::Session>(TestPlugin(), faults);
    const HxErr setup = session->GlobalSetup();
    EXPECT_EQ(setup, 0) << "global set-up failed: " << session->out().message;
    if (setup == 0 && declare) {
        const HxErr params = session->ParamsSetup();
        EXPECT_EQ(params, 0) << "parameter set-up failed: " << session->out().message;
    }
    return session;
}

}  // namespace skyfork::test
