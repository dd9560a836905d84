/*
 * Turns the list of editor parameters into the text of two Shotcut files, a QML metadata document
 * and a JavaScript table. Both builders walk the parameters in the order given, collect their rows
 * in a string and then set it into a fixed template. They return the text and keep no state, so
 * either can be called first. Texts from the parameters pass through one quoting helper, which
 * keeps them from breaking the generated syntax.
 */
#include "filter_files.h"

namespace skyfork::frei0r {
namespace {

// A JavaScript / QML string literal.
std::string Quoted(const std::string& text) {
    // Only newline, single quote and backslash are escaped; other bytes, UTF-8 included, are
    // copied as they are. The text it's becomes 'it\'s'.
    std::string out = "'";
    for (char c : text) {
        // A raw line break may not stand inside a quoted JavaScript literal, so it becomes a
        // backslash and an n.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

const char* ControlName(Control c) {
    switch (c) {
        case Control::Slider:
            return "slider";
        case Control::List:
            return "list";
        case Control::Toggle:
            return "toggle";
        case Control::Colour:
            return "colour";
    }
    return "";
}

// The closing newline ends the comment; without it the first line of either template would become
// part of it.
constexpr const char* kHeader =
    "// Written by skyfork-editor-files from the adapter's parameters; edits are overwritten.\n";

}  // namespace

std::string ShotcutMetaQml(const std::vector<EditorParam>& params, const std::string& version) {
    std::string keyframed;
    for (const EditorParam& p : params) {
        // Such a parameter still gets its row in ShotcutParamsJs, marked keyframable: false.
        if (!p.keyframable) continue;
        // Named as the panel names the row; the curve drawn over the span
        // the effect's own slider covers, in the stored number's units.
        const bool span = p.suggestedMax > p.suggestedMin;
        // The limits are shown numbers, so they are turned back into stored ones by (shown -
        // offset) / factor, which needs a nonzero factor. With factor 100 and offset 0, a span of
        // 0 to 50 is written as 0 to 0.5. The suffix belongs to the shown number, so it is given
        // as the unit only where shown and stored are the same.
        keyframed += std::string(keyframed.empty() ? "" : ",\n") +
                     "            Parameter {\n"
                     "                name: qsTr(" +
                     Quoted(p.title) +
                     ")\n"
                     "                property: " +
                     Quoted(p.name) +
                     "\n"
                     "                isCurve: true\n"
                     "                minimum: " +
                     NumberText(((span ? p.suggestedMin : p.min) - p.offset) / p.factor) +
                     "\n"
                     "                maximum: " +
                     NumberText(((span ? p.suggestedMax : p.max) - p.offset) / p.factor) +
                     "\n"
                     "                units: " +
                     Quoted(p.factor == 1 && p.offset == 0 && !p.suffix.empty() ? " " + p.suffix : "") +
                     "\n"
                     "            }";
    }
    // The version lands unquoted in a QML comment, so it must stay on one line. With nothing
    // keyframable the parameters array is simply empty.
    return std::string(kHeader) +
           "import QtQuick 2.0\n"
           "import org.shotcut.qml 1.0\n"
           "\n"
           "Metadata {\n"
           "    type: Metadata.Filter\n"
           "    objectName: 'skyfork'\n"
           "    name: qsTr('Skyfork')\n"
           "    keywords: qsTr('lightning bolt electricity spark storm', 'search keywords for the Skyfork "
           "video "
           "filter') + ' skyfork'\n"
           "    mlt_service: 'frei0r.skyfork'\n"
           "    qml: 'ui.qml'\n"
           "    vui: 'vui.qml'\n"
           "    // Skyfork " +
           version +
           "\n"
           "    keyframes {\n"
           "        allowAnimateIn: false\n"
           "        allowAnimateOut: false\n"
           "        parameters: [\n" +
           keyframed +
           "\n        ]\n"
           "    }\n"
           "}\n";
}

std::string ShotcutParamsJs(const std::vector<EditorParam>& params) {
    std::string rows;
    for (const EditorParam& p : params) {
        std::string items;
        for (const ListItem& item : p.items)
            items += std::string(items.empty() ? "" : ", ") + "{value: " + Quoted(item.value) +
                     ", label: " + Quoted(item.label) + "}";
        // Trailing newlines are dropped from a copy; inner ones stay and are escaped by Quoted.
        std::string tip = p.tooltip;
        while (!tip.empty() && tip.back() == '\n')
            tip.pop_back();
        // Unlike in ShotcutMetaQml, the limits stay in shown units, with factor and offset beside
        // them for the conversion. Each row ends in a comma, the last too, which JavaScript allows
        // without adding an element.
        rows += "    {name: " + Quoted(p.name) + ", title: " + Quoted(p.title) +
                ", control: " + Quoted(ControlName(p.control)) + ", group: " + Quoted(p.group) +
                ",\n"
                "     legacy: " +
                Quoted(p.legacyName) + ", legacyFactor: " + NumberText(p.legacyFactor) +
                ", tip: " + Quoted(tip) +
                ",\n"
                "     min: " +
                NumberText(p.min) + ", max: " + NumberText(p.max) + ", factor: " + NumberText(p.factor) +
                ", offset: " + NumberText(p.offset) + ", sliderMin: " + NumberText(p.suggestedMin) +
                ", sliderMax: " + NumberText(p.suggestedMax) + ", decimals: " + std::to_string(p.decimals) +
                ", suffix: " + Quoted(p.suffix) + ", keyframable: " + (p.keyframable ? "true" : "false") +
                ",\n"
                "     defaultValue: " +
                NumberText(p.defaultValue) + ", defaultText: " + Quoted(p.defaultText) + ", items: [" +
                items + "]},\n";
    }
    return std::string(kHeader) +
           ".pragma library\n"
           "\n"
           "// One row per parameter. Sliders: shown = value * factor + offset, where value is\n"
           "// what the filter property holds; min to max is what may be typed, sliderMin to\n"
           "// sliderMax what the slider spans. legacy: the property earlier versions of this\n"
           "// filter set instead (shown = its value * legacyFactor), read from a project that\n"
           "// still holds it.\n"
           "var params = [\n" +
           rows + "];\n";
}

}  // namespace skyfork::frei0r
