/*
 * Describes an effect's parameters as JSON, including those whose label or enabled state depends
 * on a popup. Relabellings finds these by setting the popup to each item in turn and asking the
 * effect for the resulting states. ParamsJson takes that list with the parameters and writes one
 * object per parameter, looking up its entry through FindRelabelling. Both index the parameters by
 * position, so ParamsJson needs the full list and not a filtered one.
 */
#include "skyfork/standalone/param_listing.h"

namespace skyfork::standalone {
namespace {

// Whole-number kinds give their numbers as integers.
nlohmann::ordered_json JsonNumber(const ParamInfo& p, double value) {
    if (p.kind == ParamKind::Fixed) return value;
    return static_cast<int64_t>(value);
}

}  // namespace

std::vector<Relabelling> Relabellings(const std::shared_ptr<const EffectModel>& effect) {
    std::vector<Relabelling> list;
    for (const ParamInfo& p : effect->params()) {
        const int32_t popup = effect->RelabelledBy(p.index);
        // A negative index means that no popup relabels this parameter.
        if (popup < 0) continue;
        Relabelling r{p.index, popup, {}};
        const ParamInfo& menu = effect->params()[static_cast<size_t>(popup)];
        for (size_t i = 0; i < menu.items.size(); ++i) {
            if (i < menu.separator.size() && menu.separator[i]) {
                // An empty entry stands in for the separator, so that byItem[i] keeps belonging to
                // menu.items[i]. ParamsJson skips it by its empty label.
                r.byItem.push_back(ParamState{"", false});
                continue;
            }
            // A fresh set for each item holds the effect's defaults, so the popup's value is the
            // one thing that differs between the states.
            ValueSet values(effect);
            // Popup values count from 1: the item at position 0 is value 1.
            values.Set(popup, Value{static_cast<double>(i + 1)});
            r.byItem.push_back(effect->States(values)[static_cast<size_t>(p.index)]);
        }
        list.push_back(std::move(r));
    }
    return list;
}

nlohmann::ordered_json ParamsJson(const std::vector<ParamInfo>& params,
                                  const std::vector<Relabelling>& relabellings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ParamInfo& p : params) {
        // Layers are left out, and the index written below keeps its original number, so the first
        // entry need not have index 0.
        if (p.kind == ParamKind::Layer) continue;
        nlohmann::ordered_json o;
        o["index"] = p.index;
        // The stable name code finds a parameter by (display names change).
        if (!p.id.empty()) o["id"] = p.id;
        o["name"] = p.name;
        o["kind"] = KindName(p.kind);
        const Value& d = p.defaultValue;
        switch (p.kind) {
            case ParamKind::Fixed:
            case ParamKind::Integer:
                // Bounds and defaults go through JsonNumber, so an integer slider shows 10 where a
                // fixed one may show 10.0.
                o["validMin"] = JsonNumber(p, p.validMin);
                o["validMax"] = JsonNumber(p, p.validMax);
                o["sliderMin"] = JsonNumber(p, p.sliderMin);
                o["sliderMax"] = JsonNumber(p, p.sliderMax);
                o["default"] = JsonNumber(p, d.number);
                break;
            case ParamKind::Popup:
                o["validMin"] = JsonNumber(p, p.validMin);
                o["validMax"] = JsonNumber(p, p.validMax);
                o["default"] = JsonNumber(p, d.number);
                break;
            case ParamKind::Point:
                // Two numbers in braces make a JSON array, x before y.
                o["default"] = {d.x, d.y};
                break;
            case ParamKind::Checkbox:
                o["default"] = d.number != 0;
                break;
            case ParamKind::Color:
                // The array starts with alpha, unlike the #RRGGBBAA text form, which ends with it.
                o["default"] = {d.color.alpha, d.color.red, d.color.green, d.color.blue};
                break;
            // Group markers hold no value and get no default.
            default:
                break;
        }
        o["flags"] = p.flags;
        if (p.kind == ParamKind::Popup) o["items"] = p.items;
        if (p.kind == ParamKind::Checkbox) o["label"] = p.label;
        if (const Relabelling* r = FindRelabelling(relabellings, p.index)) {
            const ParamInfo& popup = params[static_cast<size_t>(r->popup)];
            nlohmann::ordered_json labels = nlohmann::ordered_json::object();
            nlohmann::ordered_json disabled = nlohmann::ordered_json::array();
            // Both lengths are checked because the two lists come from separate arguments and need
            // not match.
            for (size_t i = 0; i < r->byItem.size() && i < popup.items.size(); ++i) {
                if (r->byItem[i].label.empty()) continue;
                // Labels are keyed by the popup item's text, not its number. Items that disable
                // the parameter keep their label here and are listed in disabledFor as well.
                labels[popup.items[i]] = r->byItem[i].label;
                if (!r->byItem[i].enabled) disabled.push_back(popup.items[i]);
            }
            o["labels"] = std::move(labels);
            o["disabledFor"] = std::move(disabled);
        }
        list.push_back(std::move(o));
    }
    return list;
}

// Returns a pointer into the given vector, valid only while that vector lives and is not changed,
// or null when the parameter has a fixed label.
const Relabelling* FindRelabelling(const std::vector<Relabelling>& relabellings, int32_t index) {
    for (const Relabelling& r : relabellings)
        if (r.param == index) return &r;
    return nullptr;
}

}  // namespace skyfork::standalone
