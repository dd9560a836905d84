#include "editor_params.h"

#include <cmath>
#include <cstdio>

#include "skyfork/standalone/param_values.h"

namespace skyfork::frei0r {
namespace {

// A square frame large enough that the declared point percentages come out
// exact as fractions of it.
constexpr int32_t kNominalSide = 10000;

std::string HexColour(const HxPixel& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

void DescribeSlider(const HxParamDef& def, EditorParam& p) {
    Range r = FractionRange(def);
    p.min = r.lo;
    p.max = r.hi;
    p.factor = DecimalScale(def);
    p.keyframable = true;
    if (def.kind == HxParamIntSlider) {
        p.suggestedMin = def.u.intSlider.sliderMin;
        p.suggestedMax = def.u.intSlider.sliderMax;
        return;
    }
    const HxFixedSliderValue& v = def.u.fixedSlider;
    p.suggestedMin = standalone::FixedReal(v.sliderMin);
    p.suggestedMax = standalone::FixedReal(v.sliderMax);
    // The effect's shown decimals, or one or two more where the default needs
    // them (Forking's 0.25 at one decimal would show as 0.3).
    const double dflt = standalone::FixedReal(v.dflt);
    p.decimals = v.precision;
    for (int d = v.precision; d <= v.precision + 2; ++d) {
        const double scale = std::pow(10.0, d);
        if (std::fabs(std::round(dflt * scale) / scale - dflt) < 1e-9) {
            p.decimals = d;
            break;
        }
    }
    // A percentage is a percent-shown slider whose range reaches 100; Forking
    // is shown that way too but runs from 0 to 1.
    if ((v.displayFlags & HxFixedDisplayPercent) && r.hi >= 100) p.suffix = "%";
}

}  // namespace

std::string NumberText(double value) {
    return standalone::FormatReal(value);
}

std::vector<EditorParam> EditorParams(const std::vector<FreiParam>& table,
                                      const std::vector<HxParamDef>& declarations) {
    const standalone::UserValues defaults =
        standalone::DefaultUserValues(declarations, kNominalSide, kNominalSide);
    std::vector<std::string> groupOf(declarations.size());
    std::string group;
    for (size_t i = 1; i < declarations.size(); ++i) {
        if (declarations[i].kind == HxParamGroupStart) group = standalone::DisplayName(declarations[i]);
        groupOf[i] = group;
        if (declarations[i].kind == HxParamGroupEnd) group.clear();
    }
    std::vector<std::string> twinOf(declarations.size());
    for (const FreiParam& f : table)
        if (f.part == Part::Scaled) twinOf[size_t(f.effectIndex)] = f.name;
    std::vector<EditorParam> out;
    for (const FreiParam& f : table) {
        if (f.effectIndex < 0 || f.type == F0R_PARAM_POSITION || f.part == Part::Scaled) continue;
        const HxParamDef& def = declarations.at(size_t(f.effectIndex));
        const standalone::UserValue& dflt = defaults[size_t(f.effectIndex)];
        EditorParam p;
        p.name = f.name;
        p.title = f.part == Part::Whole ? standalone::DisplayName(def) : f.name;
        p.group = groupOf[size_t(f.effectIndex)];
        if (f.part != Part::Whole) {
            // Shown in percent of the frame, as `skyfork render` takes "45%".
            p.min = kAxisMin * 100;
            p.max = kAxisMax * 100;
            p.factor = 100;
            p.suggestedMin = 0;
            p.suggestedMax = 100;
            p.decimals = 1;
            p.suffix = "%";
            p.keyframable = true;
            p.defaultValue = ToFreiAxis(dflt, f.part, kNominalSide);
            p.group.clear();
            out.push_back(p);
            continue;
        }
        switch (def.kind) {
            case HxParamFixedSlider:
            case HxParamIntSlider:
                DescribeSlider(def, p);
                if (!twinOf[size_t(f.effectIndex)].empty()) p.name = twinOf[size_t(f.effectIndex)];
                p.defaultValue = ToFreiScaled(def, dflt);
                break;
            case HxParamPopup: {
                p.control = Control::List;
                std::vector<std::string> items = standalone::PopupItems(def);
                for (size_t n = 0; n < items.size(); ++n) {
                    if (items[n].rfind("(-", 0) == 0) continue;  // a separator line, not a choice
                    p.items.push_back({std::to_string(n + 1), items[n]});
                }
                p.defaultText = NumberText(dflt.number);
                break;
            }
            case HxParamCheckbox:
                p.control = Control::Toggle;
                p.defaultValue = ToFreiBool(dflt);
                break;
            case HxParamColor:
                p.control = Control::Colour;
                p.defaultText = HexColour(dflt.color);
                break;
            default:
                continue;
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace skyfork::frei0r
