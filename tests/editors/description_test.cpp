// The Kdenlive description written at build time, against the adapter it
// describes: every row must be a parameter the adapter takes, with the
// adapter's default and range, shown in the user's units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "frei0r/support/adapter_api.h"
#include "support/descriptions.h"
#include "support/desktop.h"

namespace skyfork::test {
namespace {

std::vector<KdenliveParam> Described() {
    return KdenliveParams(ReadText(BuiltShareDir() + "/kdenlive/effects/frei0r_skyfork.xml"));
}

const KdenliveParam* Find(const std::vector<KdenliveParam>& params, const std::string& name) {
    for (const KdenliveParam& p : params)
        if (p.attrs.at("name") == name) return &p;
    return nullptr;
}

double Shown(const KdenliveParam& p, double stored) {
    return stored * p.Number("factor", 1) + p.Number("offset");
}

TEST(KdenliveDescription, NamesTheAdaptersFilterWithAVersionItCanLoad) {
    const std::string xml = ReadText(BuiltShareDir() + "/kdenlive/effects/frei0r_skyfork.xml");
    const size_t start = xml.find("<effect ");
    ASSERT_NE(start, std::string::npos) << xml;
    auto effect = Attributes(xml.substr(start, xml.find('>', start) - start));
    EXPECT_EQ(effect["tag"], "frei0r.skyfork");
    EXPECT_EQ(effect["id"], "frei0r.skyfork");
    f0r_plugin_info_t info{};
    Adapter().pluginInfo(&info);
    // Kdenlive drops a description whose version is above the plug-in's.
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(effect["version"].c_str(), "%d.%d", &major, &minor), 2) << effect["version"];
    EXPECT_LE(std::make_pair(major, minor), std::make_pair(info.major_version, info.minor_version))
        << effect["version"];
}

// What an editor user sees: the effect's own units and ranges. Kdenlive
// 22.12 shows a stored value times its factor and ignores an offset.
TEST(KdenliveDescription, ShowsEveryValueInTheUsersUnits) {
    struct Row {
        const char* name;
        const char* type;
        double min, max, shownDefault;
        const char* suffix;
    } rows[] = {
        {"Conductivity State", "animated", 0, 32767, 0, ""},
        {"Core Radius", "animated", 0, 40, 2, ""},
        {"Core Opacity", "animated", 0, 100, 75, "%"},
        {"Glow Radius", "animated", 1, 400, 50, ""},
        {"Alpha Obstacle", "animated", -100, 100, 0, ""},
        {"Forking", "animated", 0, 1, 0.25, ""},
        {"Decay", "animated", 0, 100, 19660.0 / 65536.0, ""},
        {"Complexity", "animated", 1, 10, 6, ""},
        {"Min. Forkdistance", "animated", 8, 1024, 64, ""},
        {"Termination Threshold", "animated", 0.25, 100, 100, "%"},
        {"Origin X", "animated", -100, 200, 45, "%"},
        {"Origin Y", "animated", -100, 200, 5, "%"},
        {"Contextual Control X", "animated", -100, 200, 50, "%"},
        {"Contextual Control Y", "animated", -100, 200, 95, "%"},
        {"Decay Main Core", "bool", 0, 0, 0, ""},
        // On: the effect is applied to a clip, whose picture stays under the bolts.
        {"Composite on Original", "bool", 0, 0, 1, ""},
    };
    const auto params = Described();
    for (const Row& row : rows) {
        const KdenliveParam* p = nullptr;
        for (const KdenliveParam& q : params)
            if (q.title == row.name) p = &q;
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->attrs.at("type"), row.type) << row.name;
        if (std::string(row.type) == "animated") {
            EXPECT_DOUBLE_EQ(p->Number("min"), row.min) << row.name;
            EXPECT_DOUBLE_EQ(p->Number("max"), row.max) << row.name;
            EXPECT_EQ(p->attrs.count("offset"), 0u) << row.name;
            EXPECT_NEAR(Shown(*p, p->Number("default")), row.shownDefault, 1e-9) << row.name;
            // Six significant digits of the stored value keep a number typed
            // with the shown decimals in the whole range.
            EXPECT_LE(std::max(std::fabs(row.min), std::fabs(row.max)) / p->Number("factor"), 10.0)
                << row.name;
            EXPECT_EQ(p->attrs.count("suffix") ? p->attrs.at("suffix") : "", row.suffix) << row.name;
        } else {
            EXPECT_DOUBLE_EQ(p->Number("default"), row.shownDefault) << row.name;
        }
    }
    // Colours as plain #rrggbb: a colour in keyframe form shows a blank swatch.
    EXPECT_EQ(Find(params, "Glow Color")->attrs.at("default"), "#3232ff");
    EXPECT_EQ(Find(params, "Core Color")->attrs.at("default"), "#ffffff");
    // Popups as lists under their item names; the separator line is no choice.
    const KdenliveParam* type = Find(params, "Lightning Type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->attrs.at("type"), "list");
    EXPECT_EQ(type->labels, (std::vector<std::string>{"Direction", "Strike", "Breaking", "Bouncey", "Omni",
                                                      "Anywhere", "Vertical", "Two-Way Strike"}));
    // MLT passes no frei0r positions, so those are not offered.
    EXPECT_EQ(Find(params, "Origin"), nullptr);
    EXPECT_EQ(Find(params, "preset"), nullptr);
}

// What a Kdenlive user finds and reads: the name its effect search matches
// (Kdenlive 22.12 searches names and ids alone), a tooltip on every row from
// the effect's explanations, and the second point's meaning under each
// lightning type, as the effect itself relabels it.
TEST(KdenliveDescription, IsFoundByNameAndExplainsEveryRow) {
    const std::string xml = ReadText(BuiltShareDir() + "/kdenlive/effects/frei0r_skyfork.xml");
    std::smatch name;
    ASSERT_TRUE(std::regex_search(xml, name, std::regex("<effect [^>]*>\\s*<name>([^<]*)</name>"))) << xml;
    for (const char* word : {"Skyfork", "Lightning", "Bolt"})
        EXPECT_NE(name[1].str().find(word), std::string::npos) << name[1];
    const auto params = Described();
    for (const KdenliveParam& p : params) {
        EXPECT_FALSE(p.comment.empty()) << p.title;
        EXPECT_EQ(p.comment.find("Drag the"), std::string::npos) << p.title << ": the page's own handles";
    }
    const KdenliveParam* type = Find(params, "Lightning Type");
    ASSERT_NE(type, nullptr);
    for (const std::string& item : type->labels)
        EXPECT_NE(type->comment.find("<br/>" + item + ": "), std::string::npos)
            << item << " in " << type->comment;
    for (const char* axis : {"Contextual Control X", "Contextual Control Y"}) {
        const KdenliveParam* second = Find(params, axis);
        ASSERT_NE(second, nullptr) << axis;
        for (const char* meaning : {"Direction for Direction, Strike, Breaking, Bouncey and Two-Way Strike",
                                    "Outer Radius for Omni and Anywhere", "not in use for Vertical"})
            EXPECT_NE(second->comment.find(meaning), std::string::npos) << axis << ": " << second->comment;
    }
    // Keyframes are drawn over the span the effect's own slider covers.
    const struct {
        const char* name;
        double lo, hi;
    } spans[] = {{"Conductivity State /100000", 0, 50},
                 {"Glow Radius /1000", 20, 100},
                 {"Alpha Obstacle /100", -10, 10},
                 {"Origin X", 0, 100}};
    for (const auto& span : spans) {
        const KdenliveParam* p = Find(params, span.name);
        ASSERT_NE(p, nullptr) << span.name;
        EXPECT_DOUBLE_EQ(p->Number("visualmin"), span.lo) << span.name;
        EXPECT_DOUBLE_EQ(p->Number("visualmax"), span.hi) << span.name;
    }
}

// Every row against the adapter: the name it takes, the frei0r type behind
// the control, the default it reports, the range it accepts and the items
// it knows.
TEST(KdenliveDescription, EveryRowIsWhatTheAdapterTakes) {
    const auto params = Described();
    ASSERT_FALSE(params.empty());
    AdapterInstance fx(640, 360);
    for (const KdenliveParam& p : params) {
        const std::string name = p.attrs.at("name");
        const std::string type = p.attrs.at("type");
        const int index = ParamIndex(name);
        ASSERT_GE(index, 0) << name;
        f0r_param_info_t info{};
        Adapter().paramInfo(&info, index);
        if (type == "animated") {
            EXPECT_EQ(info.type, F0R_PARAM_DOUBLE) << name;
            EXPECT_DOUBLE_EQ(fx.GetDouble(name), p.Number("default")) << name;
            // The shown range is exactly what the adapter accepts.
            const double lo = (p.Number("min") - p.Number("offset")) / p.Number("factor");
            const double hi = (p.Number("max") - p.Number("offset")) / p.Number("factor");
            for (double v : {lo, hi}) {
                ::testing::internal::CaptureStderr();
                fx.SetDouble(name, v);
                EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name << " " << v;
                EXPECT_NEAR(fx.GetDouble(name), v, 1e-12) << name;
            }
            ::testing::internal::CaptureStderr();
            fx.SetDouble(name, hi + 1 / p.Number("factor"));  // one shown unit past the end
            EXPECT_NE(::testing::internal::GetCapturedStderr(), "")
                << name << " accepted a value past its maximum";
            fx.SetDouble(name, p.Number("default"));
        } else if (type == "bool") {
            EXPECT_EQ(info.type, F0R_PARAM_BOOL) << name;
            EXPECT_EQ(fx.GetDouble(name), p.Number("default")) << name;
        } else if (type == "color") {
            EXPECT_EQ(info.type, F0R_PARAM_COLOR) << name;
            f0r_param_color_t c = fx.GetColor(name);
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                          static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
            EXPECT_EQ(p.attrs.at("default"), hex) << name;
        } else if (type == "list") {
            EXPECT_EQ(info.type, F0R_PARAM_STRING) << name;
            std::vector<std::string> values;
            std::stringstream list(p.attrs.at("paramlist"));
            for (std::string v; std::getline(list, v, ';');)
                values.push_back(v);
            ASSERT_EQ(values.size(), p.labels.size()) << name;
            for (size_t i = 0; i < values.size(); ++i) {
                fx.SetString(name, values[i]);
                EXPECT_EQ(fx.GetString(name), p.labels[i]) << name << " " << values[i];
            }
            fx.SetString(name, p.attrs.at("default"));
            AdapterInstance fresh(64, 64);
            EXPECT_EQ(fx.GetString(name), fresh.GetString(name)) << name << ": the default";
        } else {
            ADD_FAILURE() << name << ": a type the description should not use: " << type;
        }
    }
}

// Shotcut's keyframes view names a track as its meta.qml does and draws and
// prints the property's own number: each track is named as the panel names
// its row, its property holds the number the panel shows (factor 1, no
// offset) and the adapter takes that number, and it is drawn over the span
// the effect's own slider covers, so that a state keyed 0 to 4 is no flat
// line.
TEST(ShotcutFilter, KeyframeTracksAreNamedAsThePanelAndHoldItsNumbers) {
    const std::string share = BuiltShareDir() + "/shotcut/qml/filters/skyfork";
    const std::vector<ShotcutRow> rows = ShotcutRows(ReadText(share + "/params.js"));
    const std::vector<ShotcutTrack> tracks = ShotcutTracks(ReadText(share + "/meta.qml"));
    ASSERT_GT(rows.size(), 20u);
    ASSERT_EQ(tracks.size(), 19u);  // the fifteen sliders and four point coordinates
    AdapterInstance fx(640, 360);
    for (const ShotcutTrack& t : tracks) {
        auto row =
            std::find_if(rows.begin(), rows.end(), [&](const ShotcutRow& r) { return r.name == t.property; });
        ASSERT_NE(row, rows.end()) << t.property;
        EXPECT_EQ(t.name, row->title);
        EXPECT_EQ(row->factor, 1) << t.property;
        EXPECT_EQ(row->offset, 0) << t.property;
        EXPECT_GE(ParamIndex(t.property), 0) << t.property;
        EXPECT_DOUBLE_EQ(fx.GetDouble(t.property), row->defaultValue) << t.property;
        EXPECT_FALSE(row->legacy.empty()) << t.property << ": earlier projects' property";
    }
    const struct {
        const char* title;
        double minimum, maximum;
        const char* units;
    } spans[] = {{"Conductivity State", 0, 50, ""},
                 {"Glow Radius", 20, 100, ""},
                 {"Core Opacity", 0, 100, " %"},
                 {"Origin X", 0, 100, " %"}};
    for (const auto& span : spans) {
        auto t = std::find_if(tracks.begin(), tracks.end(),
                              [&](const ShotcutTrack& k) { return k.name == span.title; });
        ASSERT_NE(t, tracks.end()) << span.title;
        EXPECT_DOUBLE_EQ(t->minimum, span.minimum) << span.title;
        EXPECT_DOUBLE_EQ(t->maximum, span.maximum) << span.title;
        EXPECT_EQ(t->units, span.units) << span.title;
    }
    // A key of 4 is the state 4, as the panel shows it.
    fx.SetDouble("Conductivity State value", 4);
    EXPECT_DOUBLE_EQ(fx.GetDouble("Conductivity State"), 4.0 / 32767);
}

}  // namespace
}  // namespace skyfork::test
