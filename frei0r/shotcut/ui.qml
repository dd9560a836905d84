// Shotcut's panel for Skyfork: one row per parameter of params.js (written
// at build time from the adapter's own parameters), so this file holds no
// parameter of its own. Sliders and point coordinates are shown in the
// effect's units and keyframable; the filter properties hold the frei0r
// values (shown = value * factor + offset).
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import 'params.js' as Skyfork

Item {
    id: root

    property bool blockUpdate: true

    function position() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    // What the filter holds for a parameter; the default where it holds
    // nothing (a project written elsewhere may leave defaults out).
    function text(p) {
        var t = filter.get(p.name);
        return t === '' ? (p.control === 'slider' || p.control === 'toggle' ? String(p.defaultValue) : p.defaultText) : t;
    }

    function number(p) {
        return filter.get(p.name) === '' ? p.defaultValue : filter.getDouble(p.name, position());
    }

    function names() {
        return Skyfork.params.map(function (p) {
            return p.name;
        });
    }

    function setDefaults() {
        for (var i = 0; i < Skyfork.params.length; ++i) {
            var p = Skyfork.params[i];
            if (p.control === 'slider' || p.control === 'toggle')
                filter.set(p.name, p.defaultValue);
            else
                filter.set(p.name, p.defaultText);
        }
    }

    // A project saved with an earlier version of this filter holds a row's
    // value (and its keyframes) in the row's legacy property: moved into the
    // property this panel sets, in its units, so that the panel, the
    // keyframes view and the frames agree.
    function scaledText(text, factor) {
        return text.split(';').map(function (key) {
            var at = key.lastIndexOf('=');
            var number = parseFloat(key.slice(at + 1));
            return isNaN(number) ? key : key.slice(0, at + 1) + String(number * factor);
        }).join(';');
    }

    function adoptLegacy() {
        for (var i = 0; i < Skyfork.params.length; ++i) {
            var p = Skyfork.params[i];
            if (p.legacy === '' || filter.get(p.name) !== '' || filter.get(p.legacy) === '')
                continue;

            filter.set(p.name, scaledText(filter.get(p.legacy), p.legacyFactor / p.factor));
            filter.resetProperty(p.legacy);
        }
    }

    width: 400
    height: rows.implicitHeight + 16
    Component.onCompleted: {
        if (filter.isNew) {
            setDefaults();
            filter.savePreset(names());
        } else {
            adoptLegacy();
        }
        blockUpdate = false;
    }

    ColumnLayout {
        id: rows

        anchors.fill: parent
        anchors.margins: 8

        RowLayout {
            Label {
                text: qsTr('Preset')
            }

            Shotcut.Preset {
                Layout.fillWidth: true
                parameters: root.names()
                onPresetSelected: rowRepeater.model = Skyfork.params.slice()
            }
        }

        Repeater {
            id: rowRepeater

            model: Skyfork.params

            delegate: ColumnLayout {
                property var p: modelData

                // A heading above the first row of each of the effect's groups.
                Label {
                    visible: p.group !== '' && (index === 0 || Skyfork.params[index - 1].group !== p.group)
                    text: qsTr(p.group)
                    font.bold: true
                }

                RowLayout {
                    Label {
                        text: qsTr(p.title)
                        Layout.minimumWidth: 150
                        horizontalAlignment: Text.AlignRight

                        Shotcut.HoverTip {
                            text: p.tip
                        }

                    }

                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: p.control === 'slider' ? sliderRow : p.control === 'list' ? listRow : p.control === 'toggle' ? toggleRow : colourRow
                        onLoaded: item.param = p
                    }

                }

            }

        }

        Item {
            Layout.fillHeight: true
        }

    }

    Component {
        id: sliderRow

        // A slider over the effect's own slider span, where dragging is fine
        // enough to tune by eye, and a box that takes any value the effect
        // takes (param.min to param.max), also beyond the slider's ends:
        // the slider then rests at the end nearest the value.
        RowLayout {
            id: sliderControls

            property var param
            property real value: 0

            // In the effect's units at its shown decimals: MLT keeps six
            // significant digits of the stored fraction.
            function shown() {
                var scale = Math.pow(10, param.decimals);
                return Math.round((root.number(param) * param.factor + param.offset) * scale) / scale;
            }

            function show(v) {
                value = v;
                slider.value = Math.max(param.sliderMin, Math.min(v, param.sliderMax));
                spinner.value = v;
            }

            // The user's new value, from either control.
            function take(v) {
                show(v);
                if (root.blockUpdate)
                    return ;

                var stored = (v - param.offset) / param.factor;
                if (keyframesButton.checked)
                    filter.set(param.name, stored, root.position());
                else
                    filter.set(param.name, stored);
            }

            spacing: -3
            onParamChanged: {
                root.blockUpdate = true;
                slider.from = param.sliderMin;
                slider.to = param.sliderMax;
                slider.stepSize = 1 / Math.pow(10, param.decimals);
                spinner.decimals = param.decimals;
                spinner.from = param.min;
                spinner.to = param.max;
                spinner.stepSize = 1 / Math.pow(10, param.decimals);
                spinner.suffix = param.suffix === '' ? '' : ' ' + param.suffix;
                show(shown());
                keyframesButton.checked = filter.keyframeCount(param.name) > 0;
                root.blockUpdate = false;
            }

            Slider {
                id: slider

                Layout.fillWidth: true
                activeFocusOnTab: false
                wheelEnabled: true
                onMoved: sliderControls.take(value)
            }

            Shotcut.DoubleSpinBox {
                id: spinner

                verticalPadding: 2
                Layout.minimumWidth: 115
                onValueModified: sliderControls.take(value)
            }

            Shotcut.UndoButton {
                onClicked: sliderControls.take(param.defaultValue * param.factor + param.offset)
            }

            Shotcut.KeyframesButton {
                id: keyframesButton

                onToggled: {
                    var v = (sliderControls.value - param.offset) / param.factor;
                    if (checked) {
                        filter.clearSimpleAnimation(param.name);
                        filter.set(param.name, v, root.position());
                    } else {
                        filter.resetProperty(param.name);
                        filter.set(param.name, v);
                    }
                }
            }

            Connections {
                function onPositionChanged() {
                    if (keyframesButton.checked) {
                        root.blockUpdate = true;
                        sliderControls.show(sliderControls.shown());
                        root.blockUpdate = false;
                    }
                }

                target: producer
            }

            Connections {
                function onPropertyChanged(name) {
                    if (name === param.name && !root.blockUpdate) {
                        root.blockUpdate = true;
                        sliderControls.show(sliderControls.shown());
                        root.blockUpdate = false;
                    }
                }

                target: filter
            }

        }

    }

    Component {
        id: listRow

        RowLayout {
            property var param

            function select(value) {
                for (var i = 0; i < param.items.length; ++i) {
                    if (param.items[i].value === value || param.items[i].label === value)
                        combo.currentIndex = i;
                }
            }

            onParamChanged: {
                combo.model = param.items.map(function (item) {
                    return qsTr(item.label);
                });
                select(root.text(param));
            }

            Shotcut.ComboBox {
                id: combo

                Layout.fillWidth: true
                onActivated: filter.set(param.name, param.items[currentIndex].value)
            }

            Shotcut.UndoButton {
                onClicked: {
                    filter.set(param.name, param.defaultText);
                    select(param.defaultText);
                }
            }

        }

    }

    Component {
        id: toggleRow

        RowLayout {
            property var param

            onParamChanged: box.checked = root.number(param) >= 0.5

            CheckBox {
                id: box

                Layout.fillWidth: true
                onClicked: filter.set(param.name, checked ? 1 : 0)
            }

            Shotcut.UndoButton {
                onClicked: {
                    box.checked = param.defaultValue >= 0.5;
                    filter.set(param.name, param.defaultValue);
                }
            }

        }

    }

    Component {
        id: colourRow

        RowLayout {
            property var param

            onParamChanged: picker.value = root.text(param)

            Shotcut.ColorPicker {
                id: picker

                Layout.fillWidth: true
                // Plain #rrggbb: MLT passes frei0r only red, green and blue.
                onValueChanged: {
                    if (param)
                        filter.set(param.name, '#' + value.toString().slice(-6));
                }
            }

            Shotcut.UndoButton {
                onClicked: picker.value = param.defaultText
            }

        }

    }

}
