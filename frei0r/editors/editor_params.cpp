#include "editor_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "skyfork/standalone/placement.h"

namespace skyfork::frei0r {
namespace {

// A square frame large enough that the declared point percentages come out
// exact as fractions of it.
constexpr int32_t kNominalSide = 10000;

// The eight bytes are exactly "#", six hex digits and the closing NUL.
std::string HexColour(const HxPixel& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

// Fills in the range, factor and decimals; the caller sets the default, which depends on the whole
// value set. An Integer slider leaves early, with no decimals and no suffix.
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
    // Stays in force when none of the three tries reproduces the default. For 0.25 from a
    // precision of 1, one decimal gives 0.3 and misses, two give 0.25 and match.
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

// The page's explanation without its sentences about the page's own point
// handles ("Drag the O handle on the frame."), which an editor's panel lacks.
std::string ExplanationOf(const Explanations& explanations, const standalone::ParamInfo& def) {
    for (const std::string& key : {def.displayName, def.name}) {
        auto it = explanations.params.find(key);
        if (it == explanations.params.end()) continue;
        std::string text;
        for (size_t start = 0; start < it->second.size();) {
            size_t end = it->second.find(". ", start);
            end = end == std::string::npos ? it->second.size() : end + 2;
            const std::string sentence = it->second.substr(start, end - start);
            if (sentence.rfind("Drag ", 0) != 0) text += sentence;
            start = end;
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    return {};
}

// "Lightning Type": what each type does, one line each.
std::string TypesTooltip(const Explanations& explanations, const standalone::ParamInfo& def) {
    std::string text = ExplanationOf(explanations, def) + "\n";
    for (size_t n = 0; n < def.items.size(); ++n) {
        if (def.separator[n]) continue;
        auto it = explanations.types.find(def.items[n]);
        text += def.items[n] + ": " + (it == explanations.types.end() ? "" : it->second) + "\n";
    }
    return text;
}

// A point the effect relabels by a popup: what it is under each item, the
// items that give it the same label together ("Direction for Direction,
// Strike, ...; Outer Radius for Omni, Anywhere; not in use for Vertical").
std::string MeaningByPopup(const std::shared_ptr<const standalone::Effect>& effect, int32_t index) {
    const int32_t popup = effect->RelabelledBy(index);
    if (popup < 0) return {};
    const standalone::ParamInfo& chooser = effect->params()[static_cast<size_t>(popup)];
    std::vector<std::pair<std::string, std::vector<std::string>>>
        meanings;  // label, items, in first-seen order
    standalone::ValueSet values(effect);
    for (size_t n = 0; n < chooser.items.size(); ++n) {
        if (chooser.separator[n]) continue;
        standalone::Value item;
        item.number = static_cast<double>(n + 1);
        values.Set(popup, item);
        const standalone::ParamState state = effect->States(values)[static_cast<size_t>(index)];
        const std::string meaning = state.enabled ? state.label : "not in use";
        auto it =
            std::find_if(meanings.begin(), meanings.end(), [&](const auto& m) { return m.first == meaning; });
        if (it == meanings.end()) it = meanings.insert(meanings.end(), {meaning, {}});
        it->second.push_back(chooser.items[n]);
    }
    std::string text = "By " + chooser.displayName + ":\n";
    for (const auto& [meaning, items] : meanings) {
        std::string list;
        for (size_t i = 0; i < items.size(); ++i)
            list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
        text += meaning + " for " + list + "\n";
    }
    return text;
}

}  // namespace

std::string NumberText(double value) {
    return standalone::FormatReal(value);
}

std::vector<EditorParam> EditorParams(const std::vector<FreiParam>& table,
                                      const std::shared_ptr<const standalone::Effect>& effect,
                                      const Explanations& explanations, Units units) {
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
    // Per parameter, the twin a slider is set through, and a point's percent doubles.
    std::vector<std::string> twinOf(params.size()), shownOf(params.size()), xPercentOf(params.size()),
        yPercentOf(params.size());
    for (const FreiParam& f : table) {
        if (f.effectIndex < 0) continue;
        const size_t at = static_cast<size_t>(f.effectIndex);
        if (f.part == Part::Scaled) twinOf[at] = f.name;
        if (f.part == Part::Shown) shownOf[at] = f.name;
        if (f.part == Part::XPercent) xPercentOf[at] = f.name;
        if (f.part == Part::YPercent) yPercentOf[at] = f.name;
    }
    const bool shown = units == Units::Shown;
    for (const FreiParam& f : table) {
        if (f.effectIndex < 0 || f.type == F0R_PARAM_POSITION) continue;
        if (f.part != Part::Whole && f.part != Part::X && f.part != Part::Y) continue;
        const standalone::ParamInfo& def = params.at(static_cast<size_t>(f.effectIndex));
        const standalone::Value& dflt = defaults.Get(f.effectIndex);
        EditorParam p;
        p.name = f.name;
        p.title = f.part == Part::Whole ? def.displayName : f.name;
        p.group = groupOf[static_cast<size_t>(f.effectIndex)];
        p.tooltip = ExplanationOf(explanations, def);
        if (!p.tooltip.empty()) p.tooltip += "\n";
        if (f.part != Part::Whole) {
            p.tooltip += f.part == Part::X ? "Across, in percent of the frame width from its left edge.\n"
                                           : "Down, in percent of the frame height from its top edge.\n";
            p.tooltip += MeaningByPopup(effect, f.effectIndex);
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
            const std::string& percent =
                (f.part == Part::X ? xPercentOf : yPercentOf)[static_cast<size_t>(f.effectIndex)];
            if (shown && !percent.empty()) {
                // The property holds the percentage itself; the fraction's name stays readable.
                p.legacyName = p.name;
                p.legacyFactor = p.factor;
                p.name = percent;
                p.factor = 1;
                p.defaultValue *= 100;
            }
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
                if (shown && !shownOf[static_cast<size_t>(f.effectIndex)].empty()) {
                    p.legacyName = p.name;
                    p.legacyFactor = p.factor;
                    p.name = shownOf[static_cast<size_t>(f.effectIndex)];
                    p.factor = 1;
                    p.defaultValue = ToFreiShown(defaults, f.effectIndex);
                }
                break;
            case standalone::ParamKind::Popup:
                p.control = Control::List;
                if (effect->RelabelledBy(f.effectIndex) < 0) {
                    // The popup that relabels the second point: each of its items explained.
                    bool relabels = false;
                    for (const standalone::ParamInfo& other : params)
                        relabels = relabels || effect->RelabelledBy(other.index) == f.effectIndex;
                    if (relabels) p.tooltip = TypesTooltip(explanations, def);
                }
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
