// The adapter's parameters as an editor's panel shows them: in the user's
// units (the same numbers `skyfork render` takes), with the frei0r value
// each one stands for, so that an editor's description cannot drift from
// what the adapter accepts. Built from the adapter's own table and
// conversions; pure functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../params.h"
#include "explanations.h"
#include "skyfork/standalone/effect.h"

namespace skyfork::frei0r {

enum class Control { Slider, List, Toggle, Colour };

struct ListItem {
    std::string value;  // what the adapter is given: the item number
    std::string label;
};

struct EditorParam {
    Control control = Control::Slider;
    std::string name;   // the frei0r name, which MLT takes as the property name
    std::string title;  // what the panel calls it: the effect's display name
    std::string group;  // the effect's group around it, "" at top level
    // What it does, for a tooltip; lines end in '\n'.
    std::string tooltip;
    // Sliders: shown = frei0r value * factor + offset, shown from min to max.
    double min = 0, max = 0, factor = 1, offset = 0;
    // Set through the shown number: the property earlier descriptions set
    // instead, and its factor (shown = legacy value * legacyFactor).
    std::string legacyName;
    double legacyFactor = 1;
    double suggestedMin = 0, suggestedMax = 0;  // the effect's own slider range
    int decimals = 0;
    std::string suffix;  // "%" where the effect shows a percentage
    bool keyframable = false;
    double defaultValue = 0;  // sliders and toggles: the frei0r value
    std::string defaultText;  // lists: an item value; colours: "#rrggbb"
    std::vector<ListItem> items;
};

// Every parameter an MLT-based editor can set, in the effect's order with the
// points' X and Y last: the preset, the crawl and the frei0r positions are
// left out (MLT passes no positions; the points come as their X and Y
// doubles, and keyframes on Conductivity State do what the crawl does).
// Sliders are set through their doubles that stand for value / decimal scale
// (the scaled twin where the slider has one), so that an editor showing a
// stored value times a factor shows the effect's own number, and six
// significant digits keep what was typed. table as BuildParamTable made it
// from effect's declarations. Tooltips from explanations: the parameter's,
// for "Lightning Type" each type's, and for the second point what it is under
// each type, as the effect's own relabelling says.
// Units::Scaled sets sliders and points through the doubles of Kdenlive's
// factor (above); Units::Shown through the doubles that hold the shown
// number itself ("Glow Radius value", "Origin X %"), for an editor that
// shows a stored number as it is, with each row's Scaled name and factor
// kept as its legacy. table must then hold the shown twins.
enum class Units { Scaled, Shown };
std::vector<EditorParam> EditorParams(const std::vector<FreiParam>& table,
                                      const std::shared_ptr<const standalone::Effect>& effect,
                                      const Explanations& explanations, Units units);

// Text for numbers in descriptions: the shortest that reads back the same.
std::string NumberText(double value);

}  // namespace skyfork::frei0r
