#include "listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "skyfork/standalone/param_values.h"

namespace skyfork::cli {
namespace {

using standalone::FixedReal;
using standalone::FormatReal;

std::string Hex(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", unsigned(value));
    return buffer;
}

std::string DeclaredName(const HxParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

struct Row {
    std::string index, name, kind, valid, slider, dflt, flags, items;
};

Row MakeRow(const HxParamDef& def, const std::string& openGroup) {
    Row row;
    row.index = std::to_string(def.id);
    row.name = standalone::DisplayName(def);
    row.kind = standalone::KindName(def.kind);
    row.flags = Hex(def.flags);
    switch (def.kind) {
        case HxParamFixedSlider: {
            const HxFixedSliderValue& v = def.u.fixedSlider;
            row.valid = FormatReal(FixedReal(v.validMin)) + " to " + FormatReal(FixedReal(v.validMax));
            row.slider = FormatReal(FixedReal(v.sliderMin)) + " to " + FormatReal(FixedReal(v.sliderMax));
            row.dflt = FormatReal(FixedReal(v.dflt));
            break;
        }
        case HxParamIntSlider: {
            const HxIntSliderValue& v = def.u.intSlider;
            row.valid = std::to_string(v.validMin) + " to " + std::to_string(v.validMax);
            row.slider = std::to_string(v.sliderMin) + " to " + std::to_string(v.sliderMax);
            row.dflt = std::to_string(v.dflt);
            break;
        }
        case HxParamPopup: {
            row.valid = "1 to " + std::to_string(def.u.popup.itemCount);
            std::vector<std::string> items = standalone::PopupItems(def);
            int d = def.u.popup.dflt;
            row.dflt = std::to_string(d);
            if (d >= 1 && size_t(d) <= items.size()) row.dflt += " " + items[size_t(d - 1)];
            for (size_t i = 0; i < items.size(); ++i)
                row.items += (i ? ", " : "") + std::to_string(i + 1) + " " + items[i];
            break;
        }
        case HxParamPoint:
            row.dflt = FormatReal(FixedReal(def.u.point.xDefault)) + "%, " +
                       FormatReal(FixedReal(def.u.point.yDefault)) + "%";
            break;
        case HxParamCheckbox:
            row.dflt = def.u.checkbox.dflt ? "on" : "off";
            break;
        case HxParamColor: {
            char buffer[32];
            const HxPixel& c = def.u.color.dflt;
            std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X alpha %u", c.red, c.green, c.blue,
                          unsigned(c.alpha));
            row.dflt = buffer;
            break;
        }
        case HxParamGroupEnd:
            // Declared with the fields of the row before it; show what it closes.
            row.name = "(end of " + openGroup + ")";
            break;
        default:
            break;
    }
    return row;
}

}  // namespace

nlohmann::ordered_json ParamsJson(const std::vector<HxParamDef>& declarations) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (size_t i = 1; i < declarations.size(); ++i) {
        const HxParamDef& def = declarations[i];
        nlohmann::ordered_json o;
        o["index"] = def.id;
        o["name"] = DeclaredName(def);
        o["kind"] = standalone::KindName(def.kind);
        switch (def.kind) {
            case HxParamFixedSlider: {
                const HxFixedSliderValue& v = def.u.fixedSlider;
                o["validMin"] = FixedReal(v.validMin);
                o["validMax"] = FixedReal(v.validMax);
                o["sliderMin"] = FixedReal(v.sliderMin);
                o["sliderMax"] = FixedReal(v.sliderMax);
                o["default"] = FixedReal(v.dflt);
                break;
            }
            case HxParamIntSlider: {
                const HxIntSliderValue& v = def.u.intSlider;
                o["validMin"] = v.validMin;
                o["validMax"] = v.validMax;
                o["sliderMin"] = v.sliderMin;
                o["sliderMax"] = v.sliderMax;
                o["default"] = v.dflt;
                break;
            }
            case HxParamPopup:
                o["validMin"] = 1;
                o["validMax"] = def.u.popup.itemCount;
                o["default"] = def.u.popup.dflt;
                break;
            case HxParamPoint:
                o["default"] = {FixedReal(def.u.point.xDefault), FixedReal(def.u.point.yDefault)};
                break;
            case HxParamCheckbox:
                o["default"] = def.u.checkbox.dflt != 0;
                break;
            case HxParamColor: {
                const HxPixel& c = def.u.color.dflt;
                o["default"] = {c.alpha, c.red, c.green, c.blue};
                break;
            }
            default:
                break;
        }
        o["flags"] = def.flags;
        if (def.kind == HxParamPopup) o["items"] = standalone::PopupItems(def);
        if (def.kind == HxParamCheckbox) o["label"] = def.u.checkbox.label ? def.u.checkbox.label : "";
        list.push_back(std::move(o));
    }
    return list;
}

std::string ParamsTable(const std::vector<HxParamDef>& declarations) {
    std::vector<Row> rows = {Row{"#", "Name", "Kind", "Valid", "Slider", "Default", "Flags", "Items"}};
    std::string openGroup;
    for (size_t i = 1; i < declarations.size(); ++i) {
        if (declarations[i].kind == HxParamGroupStart) openGroup = DeclaredName(declarations[i]);
        rows.push_back(MakeRow(declarations[i], openGroup));
    }
    size_t w[7] = {};
    for (const Row& r : rows) {
        const std::string* cells[7] = {&r.index, &r.name, &r.kind, &r.valid, &r.slider, &r.dflt, &r.flags};
        for (int c = 0; c < 7; ++c)
            w[c] = std::max(w[c], cells[c]->size());
    }
    std::string out;
    for (const Row& r : rows) {
        const std::string* cells[8] = {&r.index,  &r.name, &r.kind,  &r.valid,
                                       &r.slider, &r.dflt, &r.flags, &r.items};
        std::string line;
        for (int c = 0; c < 8; ++c) {
            std::string cell = *cells[c];
            if (c == 0)
                cell.insert(0, w[0] - cell.size(), ' ');
            else if (c < 7)
                cell.append(w[c] - cell.size(), ' ');
            line += cell;
            if (c < 7) line += "  ";
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string ExpandMarkers(const std::string& text, int year) {
    struct Marker {
        const char* text;
        std::string replacement;
    };
    const Marker markers[] = {{"#{cr}", "\n"}, {"#{year}", std::to_string(year)}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const Marker& m : markers) {
            size_t n = std::strlen(m.text);
            if (text.compare(i, n, m.text) == 0) {
                out += m.replacement;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

}  // namespace skyfork::cli
