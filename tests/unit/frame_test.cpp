// The frame driver against a host that leaves records out.
#include "render/frame.h"

#include <gtest/gtest.h>

#include "bolt_test_host.h"

namespace skyfork {
namespace {

using test::BoltTestHost;

TEST(RenderFrame, WithoutAnOutputImageNothingIsPreparedOrPainted) {
    BoltTestHost host;
    HxOutData out{};
    EXPECT_EQ(RenderFrame(&host.in, &out, nullptr, nullptr), HxErrMissingRecord);
    EXPECT_EQ(host.fills + host.copies, 0);
}

TEST(RenderFrame, AMissingParameterArrayReadsAsZeroWords) {
    // Composite off: the output is cleared; both opacities 0: nothing more.
    BoltTestHost host;
    host.SetImage(8, 8);
    HxOutData out{};
    EXPECT_EQ(RenderFrame(&host.in, &out, nullptr, &host.image), HxErrNone);
    EXPECT_EQ(host.fills, 1);
    EXPECT_EQ(host.copies, 0);
    EXPECT_TRUE(host.sqrtArguments.empty());
}

}  // namespace
}  // namespace skyfork
