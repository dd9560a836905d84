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

// Terminal columns of a UTF-8 text, so that translated names line up: East
// Asian wide characters take two, combining marks none, the rest one.
size_t Columns(const std::string& text) {
    struct Span {
        char32_t first, last;
        int columns;
    };
    constexpr Span kSpans[] = {
        {0x0300, 0x036F, 0}, {0x200B, 0x200F, 0}, {0x1100, 0x115F, 2},   {0x2E80, 0x303E, 2},
        {0x3041, 0xA4CF, 2}, {0xAC00, 0xD7A3, 2}, {0xF900, 0xFAFF, 2},   {0xFE30, 0xFE4F, 2},
        {0xFF00, 0xFF60, 2}, {0xFFE0, 0xFFE6, 2}, {0x1F300, 0x1F64F, 2}, {0x20000, 0x3FFFD, 2},
    };
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        int width = 1;
        for (const Span& span : kSpans) {
            if (code >= span.first && code <= span.last) width = span.columns;
        }
        columns += size_t(width);
        i += length;
    }
    return columns;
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
            w[c] = std::max(w[c], Columns(*cells[c]));
    }
    std::string out;
    for (const Row& r : rows) {
        const std::string* cells[8] = {&r.index,  &r.name, &r.kind,  &r.valid,
                                       &r.slider, &r.dflt, &r.flags, &r.items};
        std::string line;
        for (int c = 0; c < 8; ++c) {
            std::string cell = *cells[c];
            if (c == 0)
                cell.insert(0, w[0] - Columns(cell), ' ');
            else if (c < 7)
                cell.append(w[c] - Columns(cell), ' ');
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
