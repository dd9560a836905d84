#include "effect_xml.h"

namespace skyfork::frei0r {
namespace {

// Works in one pass over the input, so the ampersand of a replacement is not escaped again. An
// apostrophe can stay as it is because Attr puts values in double quotes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Kdenlive shows a comment as rich text: its lines joined by <br/>.
std::string RichText(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("<br/>") : std::string(1, c);
    return out;
}

// The leading space lets callers chain results with no separator of their own.
std::string Attr(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}

std::string Attributes(const EditorParam& p) {
    switch (p.control) {
        case Control::Slider: {
            // Kdenlive 22.12 shows a stored value v as v * factor (an offset it ignores).
            std::string a = Attr("type", "animated") + Attr("name", p.name) +
                            Attr("default", NumberText(p.defaultValue)) + Attr("min", NumberText(p.min)) +
                            Attr("max", NumberText(p.max)) + Attr("factor", NumberText(p.factor));
            if (p.offset != 0) a += Attr("offset", NumberText(p.offset));
            // The span the effect's own slider covers: Kdenlive 22.12 draws
            // keyframes over it, while its slider and spin box keep the whole
            // range a value may take (no slider there spans less than its box).
            if (p.suggestedMax > p.suggestedMin)
                a += Attr("visualmin", NumberText(p.suggestedMin)) +
                     Attr("visualmax", NumberText(p.suggestedMax));
            a += Attr("decimals", std::to_string(p.decimals));
            if (!p.suffix.empty()) a += Attr("suffix", p.suffix);
            return a;
        }
        case Control::List: {
            std::string values;
            for (const ListItem& item : p.items)
                values += (values.empty() ? "" : ";") + item.value;
            return Attr("type", "list") + Attr("name", p.name) + Attr("default", p.defaultText) +
                   Attr("paramlist", values);
        }
        case Control::Toggle:
            return Attr("type", "bool") + Attr("name", p.name) + Attr("default", NumberText(p.defaultValue));
        case Control::Colour:
            // Plain #rrggbb: Kdenlive shows a blank swatch for a colour in keyframe form.
            return Attr("type", "color") + Attr("name", p.name) + Attr("default", p.defaultText);
    }
    return {};
}

}  // namespace

std::string KdenliveEffectXml(const std::vector<EditorParam>& params, const std::string& version) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE kpartgui>\n"
        "<!-- Written by skyfork-editor-files from the adapter's parameters; edits are overwritten. -->\n"
        "<effect LC_NUMERIC=\"C\" tag=\"frei0r.skyfork\" id=\"frei0r.skyfork\" type=\"video\"" +
        Attr("version", version) +
        ">\n"
        // Kdenlive 22.12's effect search matches the name and the id alone.
        "    <name>Skyfork Lightning Bolts</name>\n"
        "    <description>Animated, branching, glowing lightning painted over the clip: bolts, strikes, "
        "electric arcs and sparks. Keyframe Conductivity State to make the bolts crawl.</description>\n"
        "    <author>The Skyfork developers</author>\n";
    for (const EditorParam& p : params) {
        xml += "    <parameter" + Attributes(p) + ">\n";
        if (p.control == Control::List) {
            std::string labels;
            for (const ListItem& item : p.items)
                labels += (labels.empty() ? "" : ",") + item.label;
            xml += "        <paramlistdisplay>" + Escaped(labels) + "</paramlistdisplay>\n";
        }
        xml += "        <name>" + Escaped(p.title) + "</name>\n";
        if (!p.tooltip.empty()) xml += "        <comment>" + Escaped(RichText(p.tooltip)) + "</comment>\n";
        xml += "    </parameter>\n";
    }
    xml += "</effect>\n";
    return xml;
}

}  // namespace skyfork::frei0r
