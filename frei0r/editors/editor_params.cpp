#include "editor_params.h"

#include <cmath>
#include <cstdio>

#include "skyfork/standalone/placement.h"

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

void DescribeSlider(const standalone::ParamInfo& def, EditorParam& p) {
    Range r = FractionRange(def);
    p.min = r.lo;
    p.max = r.hi;
    p.factor = DecimalScale(def);
    p.keyframable = true;
    p.suggestedMin = def.sliderMin;
    p.suggestedMax = def.sliderMax;
    if (def.kind == standalone::ParamKind::Integer) return;
    // The effect's shown decimals, or one or two more where the default needs
    // them (Forking's 0.25 at one decimal would show as 0.3).
    const double dflt = def.defaultValue.number;
    p.decimals = def.precision;
    for (int d = def.precision; d <= def.precision + 2; ++d) {
        const double scale = std::pow(10.0, d);
        if (std::fabs(std::round(dflt * scale) / scale - dflt) < 1e-9) {
            p.decimals = d;
            break;
        }
    }
    // A percentage is a percent-shown slider whose range reaches 100; Forking
    // is shown that way too but runs from 0 to 1.
    if (def.showsPercent && r.hi >= 100) p.suffix = "%";
}

}  // namespace

std::string NumberText(double value) {
    return standalone::FormatReal(value);
}

std::vector<EditorParam> EditorParams(const std::vector<FreiParam>& table,
                                      const std::shared_ptr<const standalone::Effect>& effect) {
    const std::vector<standalone::ParamInfo>& params = effect->params();
    standalone::ValueSet defaults = standalone::StartingValues(effect, standalone::Placement::OverClip);
    defaults.ConvertPoints(standalone::PointUnit::Pixels, kNominalSide, kNominalSide);
    std::vector<std::string> groupOf(params.size());
    std::string group;
    for (const standalone::ParamInfo& param : params) {
        if (param.kind == standalone::ParamKind::GroupStart) group = param.displayName;
        groupOf[static_cast<size_t>(param.index)] = group;
        if (param.kind == standalone::ParamKind::GroupEnd) group.clear();
    }
    std::vector<EditorParam> out;
    std::vector<std::string> twinOf(params.size());
    for (const FreiParam& f : table)
        if (f.part == Part::Scaled) twinOf[static_cast<size_t>(f.effectIndex)] = f.name;
    for (const FreiParam& f : table) {
        if (f.effectIndex < 0 || f.type == F0R_PARAM_POSITION || f.part == Part::Scaled) continue;
        const standalone::ParamInfo& def = params.at(static_cast<size_t>(f.effectIndex));
        const standalone::Value& dflt = defaults.Get(f.effectIndex);
        EditorParam p;
        p.name = f.name;
        p.title = f.part == Part::Whole ? def.displayName : f.name;
        p.group = groupOf[static_cast<size_t>(f.effectIndex)];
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
            p.defaultValue = ToFreiAxis(defaults, f.effectIndex, f.part, kNominalSide, kNominalSide);
            p.group.clear();
            out.push_back(p);
            continue;
        }
        switch (def.kind) {
            case standalone::ParamKind::Fixed:
            case standalone::ParamKind::Integer:
                DescribeSlider(def, p);
                if (!twinOf[static_cast<size_t>(f.effectIndex)].empty())
                    p.name = twinOf[static_cast<size_t>(f.effectIndex)];
                p.defaultValue = ToFreiScaled(defaults, f.effectIndex);
                break;
            case standalone::ParamKind::Popup:
                p.control = Control::List;
                for (size_t n = 0; n < def.items.size(); ++n) {
                    if (!def.separator[n]) p.items.push_back({std::to_string(n + 1), def.items[n]});
                }
                p.defaultText = NumberText(dflt.number);
                break;
            case standalone::ParamKind::Checkbox:
                p.control = Control::Toggle;
                p.defaultValue = ToFreiBool(defaults, f.effectIndex);
                break;
            case standalone::ParamKind::Color:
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
