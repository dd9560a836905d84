// The element in a GES timeline, as Pitivi and other GES editors keep it: a
// saved .xges project with the effect on a clip and keyframes on a slider
// and a point, rendered by ges-launch-1.0, against skyfork render --key.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "skyfork/standalone/values.h"
#include "support/gstreamer.h"

namespace skyfork::test {
namespace {

// Its value in the unit's span of a property's range: what a "direct"
// binding, as Pitivi makes them, stores for it.
std::string Relative(double value, double min, double max) {
    return Exact((value - min) / (max - min));
}

TEST(GesTimeline, KeyframedProjectRendersAsSkyforkRenderWithKeys) {
    const std::string missing = MissingGstPrograms({"ges-launch-1.0", "ffmpeg"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::string dir = CleanDir("ges-keyframes");
    const std::string plate = dir + "/plate.png";
    // GES lays every track over opaque black, as editors show footage.
    MakePlate(plate, 320, 180, true);
    // Ten frames at 25 per second; keys at 0 and at frame 9 (0.36 s): Core
    // Opacity in its own units ("direct-absolute"), Origin X as Pitivi keys a
    // point, in the span of its range ("direct"), from off the frame's left
    // edge onto it. The track's caps are kTrackRestrictions
    // (support/gstreamer.h says why they hold a pixel aspect ratio), in the
    // project's escaped form.
    const std::string uri = FileUri(plate);
    std::ofstream(dir + "/storm.xges")
        << R"(<ges version='0.7'>
  <project properties='properties;' metadatas='metadatas;'>
    <encoding-profiles>
    </encoding-profiles>
    <ressources>
      <asset id=')"
        << uri
        << R"(' extractable-type-name='GESUriClip' properties='properties, supported-formats=(int)4;' metadatas='metadatas;'>
      </asset>
      <asset id='skyfork' extractable-type-name='GESEffect' properties='properties, track-type=(int)4;' metadatas='metadatas;'>
      </asset>
    </ressources>
    <timeline properties='properties;' metadatas='metadatas;'>
      <track caps='video/x-raw(ANY)' track-type='4' track-id='0' properties='properties, restriction-caps=(string)&quot;video/x-raw\,\ width\=\(int\)320\,\ height\=\(int\)180\,\ framerate\=\(fraction\)25/1\,\ pixel-aspect-ratio\=\(fraction\)1/1&quot;;' metadatas='metadatas;'/>
      <layer priority='0' properties='properties;' metadatas='metadatas;'>
        <clip id='0' asset-id=')"
        << uri
        << R"(' type-name='GESUriClip' layer-priority='0' track-types='4' start='0' duration='400000000' inpoint='0' rate='0' properties='properties, name=(string)plate;' metadatas='metadatas;'>
          <effect asset-id='skyfork' clip-id='0' type-name='GESEffect' track-type='4' track-id='0' properties='properties;' metadatas='metadatas;' children-properties='properties, GstSkyfork::crawl=(double)5, GstSkyfork::glow-radius=(double)25, GstSkyfork::lightning-type=(int)2, GstSkyfork::preset=(string)&quot;&quot;;'>
            <binding type='direct-absolute' source_type='interpolation' property='core-opacity' mode='1' track_id='-1' values =' 0:20  360000000:90 '/>
            <binding type='direct' source_type='interpolation' property='origin-x' mode='1' track_id='-1' values =' 0:)"
        << Relative(-0.25, standalone::kFrameFractionMin, standalone::kFrameFractionMax)
        << "  360000000:" << Relative(0.75, standalone::kFrameFractionMin, standalone::kFrameFractionMax)
        << R"( '/>
          </effect>
        </clip>
      </layer>
      <groups>
      </groups>
    </timeline>
  </project>
</ges>
)";
    RunResult r =
        RunGst(dir, {"ges-launch-1.0", "--load", dir + "/storm.xges", "--outputuri",
                     FileUri(dir + "/storm.mkv"), "--format", "video/x-matroska:video/x-ffv,ffvversion=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RunResult decoded = RunProgram({"ffmpeg", "-v", "error", "-y", "-i", dir + "/storm.mkv", "-pix_fmt",
                                    "rgba", "-start_number", "0", dir + "/ges_%02d.png"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_TRUE(std::ifstream(dir + "/ges_09.png").good());
    EXPECT_FALSE(std::ifstream(dir + "/ges_10.png").good()) << "ten frames, no more";
    RenderReference(plate,
                    {"--fps", "25", "--crawl", "5", "--set", "Glow Radius=25", "--set",
                     "Lightning Type=Strike", "--key", "Core Opacity@0=20", "--key", "Core Opacity@9=90",
                     "--key", "Origin@0=-25%,5%", "--key", "Origin@9=75%,5%"},
                    0, 9, dir + "/ref_%02d.png");
    ExpectSameFrames(dir, "ges", 9);
}

}  // namespace
}  // namespace skyfork::test
