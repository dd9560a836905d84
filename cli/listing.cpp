/*
 * Builds two plain-text tables as strings, one of an effect's declared parameters and one of the
 * frei0r filter's parameters with their values. Both go through the same passes: collect every row
 * as text cells with the header first, measure the widest cell of each column, then pad and join.
 * The widths can only be taken once all rows are complete. The last column is neither measured nor
 * padded, so a long text there does not widen the table.
 */
#include "listing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "skyfork/standalone/ffmpeg_params.h"

namespace skyfork::cli {
namespace {

using standalone::FormatReal;
using standalone::ParamInfo;
using standalone::ParamKind;

// The cast makes a negative value print as its 32-bit pattern, so -1 gives 0xFFFFFFFF.
std::string Hex(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
    return buffer;
}

// Whole-number kinds show their numbers as integers.
std::string Number(const ParamInfo& p, double value) {
    // The cast drops a fraction toward zero, so 2.9 shows as 2; without it std::to_string would
    // print six decimals.
    return p.kind == ParamKind::Fixed ? FormatReal(value) : std::to_string(static_cast<int64_t>(value));
}

// Terminal columns of a UTF-8 text, so that translated names line up: East
// Asian wide characters take two, combining marks none, the rest one.
size_t Columns(const std::string& text) {
    struct Span {
        char32_t first, last;
        int columns;
    };
    // The ranges do not overlap, so their order does not matter and the search below needs no
    // early exit.
    constexpr Span kSpans[] = {
        {0x0300, 0x036F, 0}, {0x200B, 0x200F, 0}, {0x1100, 0x115F, 2},   {0x2E80, 0x303E, 2},
        {0x3041, 0xA4CF, 2}, {0xAC00, 0xD7A3, 2}, {0xF900, 0xFAFF, 2},   {0xFE30, 0xFE4F, 2},
        {0xFF00, 0xFF60, 2}, {0xFFE0, 0xFFE6, 2}, {0x1F300, 0x1F64F, 2}, {0x20000, 0x3FFFD, 2},
    };
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The first byte tells the length of the sequence. A stray continuation byte (0x80 to
        // 0xBF) counts as one character, so the loop moves forward on malformed text too.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Keeps only the payload bits of the first byte: four of them for a three-byte sequence.
        // E4 B8 AD gives 4, then 0x138, then 0x4E2D, which falls in 0x3041 to 0xA4CF and takes two
        // columns.
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The second condition stops a sequence cut off at the end of the text from reading past
        // it.
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        int width = 1;
        for (const Span& span : kSpans) {
            if (code >= span.first && code <= span.last) width = span.columns;
        }
        columns += static_cast<size_t>(width);
        i += length;
    }
    return columns;
}

// One line of the parameter table. The header row is filled by position, so the order of the
// fields must match the order of the headings.
struct Row {
    std::string index, name, kind, valid, slider, dflt, flags, items;
};

// Fills the cells that make sense for the kind of p and leaves the others empty. openGroup is read
// only for a GroupEnd row.
Row MakeRow(const ParamInfo& p, const std::string& openGroup) {
    Row row;
    row.index = std::to_string(p.index);
    row.name = p.displayName;
    row.kind = standalone::KindName(p.kind);
    row.flags = Hex(p.flags);
    const standalone::Value& d = p.defaultValue;
    switch (p.kind) {
        case ParamKind::Fixed:
        case ParamKind::Integer:
            row.valid = Number(p, p.validMin) + " to " + Number(p, p.validMax);
            row.slider = Number(p, p.sliderMin) + " to " + Number(p, p.sliderMax);
            row.dflt = Number(p, d.number);
            break;
        case ParamKind::Popup: {
            row.valid = "1 to " + Number(p, p.validMax);
            const int64_t n = static_cast<int64_t>(d.number);
            row.dflt = std::to_string(n);
            // Popup values count from 1, so value n is items[n - 1]. A default outside the list
            // shows its number alone.
            if (n >= 1 && static_cast<size_t>(n) <= p.items.size())
                row.dflt += " " + p.items[static_cast<size_t>(n - 1)];
            for (size_t i = 0; i < p.items.size(); ++i) {
                // Skipping a divider does not renumber what follows: A, divider, B is listed as "1
                // A, 3 B", the values a user has to give.
                if (i < p.separator.size() && p.separator[i]) continue;  // a divider in a menu, not a choice
                row.items += (row.items.empty() ? "" : ", ") + std::to_string(i + 1) + " " + p.items[i];
            }
            break;
        }
        case ParamKind::Point:
            row.dflt = FormatReal(d.x) + "%, " + FormatReal(d.y) + "%";
            break;
        case ParamKind::Checkbox:
            row.dflt = d.number != 0 ? "on" : "off";
            break;
        case ParamKind::Color: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X alpha %u", d.color.red, d.color.green,
                          d.color.blue, static_cast<unsigned>(d.color.alpha));
            row.dflt = buffer;
            break;
        }
        case ParamKind::GroupEnd:
            // Declared with the fields of the row before it; show what it closes.
            row.name = "(end of " + openGroup + ")";
            break;
        default:
            break;
    }
    return row;
}

// "Direction for Direction, Strike; Outer Radius for Omni, Anywhere; Not in
// Use (disabled) for Vertical": each label with the items that give it, in
// the order they first appear.
std::string LabelsText(const standalone::Relabelling& r, const ParamInfo& popup) {
    // A vector searched in order, not a map, which would sort the labels.
    std::vector<std::pair<std::string, std::string>> groups;  // label, items
    for (size_t i = 0; i < r.byItem.size() && i < popup.items.size(); ++i) {
        const standalone::ParamState& state = r.byItem[i];
        if (state.label.empty()) continue;
        // The suffix is part of the key, so a label that is enabled for one item and disabled for
        // another forms two groups.
        const std::string label = state.label + (state.enabled ? "" : " (disabled)");
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == label; });
        // insert may move the elements, so the iterator it returns has to replace the old one.
        if (group == groups.end()) group = groups.insert(groups.end(), {label, ""});
        group->second += (group->second.empty() ? "" : ", ") + popup.items[i];
    }
    std::string text;
    for (const auto& [label, items] : groups)
        text += (text.empty() ? "" : "; ") + label + " for " + items;
    return text;
}

}  // namespace

// Layer parameters get no row, yet the others keep their own index, so the first column can have
// gaps. r->popup is used as a position in params, so the list must be passed whole and not
// filtered beforehand.
std::string ParamsTable(const std::vector<ParamInfo>& params,
                        const std::vector<standalone::Relabelling>& relabellings) {
    std::vector<Row> rows = {Row{"#", "Name", "Kind", "Valid", "Slider", "Default", "Flags", "Items"}};
    std::string openGroup;
    for (const ParamInfo& p : params) {
        if (p.kind == ParamKind::Layer) continue;
        if (p.kind == ParamKind::GroupStart) openGroup = p.name;
        rows.push_back(MakeRow(p, openGroup));
        if (const standalone::Relabelling* r = standalone::FindRelabelling(relabellings, p.index))
            rows.back().items = "shown as " + LabelsText(*r, params[static_cast<size_t>(r->popup)]);
    }
    size_t w[7] = {};
    for (const Row& r : rows) {
        const std::string* cells[7] = {&r.index, &r.name, &r.kind, &r.valid, &r.slider, &r.dflt, &r.flags};
        // Starts from zero and includes the header row, so no cell is wider than w[c] and the
        // unsigned subtractions below cannot wrap.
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
            // Numbers are aligned right, the other columns left: in a column two wide, "7" becomes
            // " 7".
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

// Lists the parameters in table order, numbered from 1 to match their places in the filter's
// argument. An entry with a negative effectIndex stands for no effect parameter and keeps both its
// value and its meaning blank.
std::string Frei0rTable(const std::vector<standalone::frei0r::FreiParam>& table,
                        const standalone::ValueSet& values, int32_t width, int32_t height) {
    namespace f = standalone::frei0r;
    static const char* const kTypes[] = {"bool", "double", "colour", "position", "string"};
    std::vector<std::array<std::string, 5>> rows = {{"#", "Name", "Type", "Value", "Stands for"}};
    for (size_t i = 0; i < table.size(); ++i) {
        const f::FreiParam& p = table[i];
        std::string value, means;
        if (p.effectIndex >= 0) {
            means = values.Text(p.effectIndex);
            // A value that cannot be written in ffmpeg's form gets a note in its cell, so one such
            // entry does not lose the whole table.
            try {
                value = f::FfmpegText(values, p, width, height);
            } catch (const standalone::ValueError&) {
                value = "(in pixels: give --size)";
            }
        }
        rows.push_back(
            {std::to_string(i + 1), p.name, p.type >= 0 && p.type < 5 ? kTypes[p.type] : "?", value, means});
    }
    // Four widths for five columns, as the last one is not padded.
    size_t w[4] = {};
    for (const auto& r : rows)
        for (size_t c = 0; c < 4; ++c)
            w[c] = std::max(w[c], Columns(r[c]));
    std::string out =
        "The frei0r filter's parameters in ffmpeg's order: -vf \"frei0r=skyfork:1|2|3|...\". An empty\n"
        "position keeps the filter's own value (its default, or the preset's); the values are these.\n\n";
    for (const auto& r : rows) {
        std::string line = std::string(w[0] - Columns(r[0]), ' ') + r[0];
        for (size_t c = 1; c < 5; ++c)
            line += "  " + r[c] + (c < 4 ? std::string(w[c] - Columns(r[c]), ' ') : "");
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace skyfork::cli
