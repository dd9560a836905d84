// Skyfork's Shotcut panel (ui.qml beside this file, with its params.js) in
// Qt's own QML engine with Shotcut's own controls, as Shotcut's Filters
// panel loads it: a new filter, values typed into the rows' boxes with the
// keyboard and a slider clicked with the mouse. What the panel leaves in the
// filter is printed, one "skyfork-set NAME=VALUE" line a property, for the
// project melt renders. The few objects Shotcut gives a filter's panel are
// stood in for below with only what the panel and Shotcut's controls use.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2

Item {
    id: scene

    width: 700
    height: 2400

    // Shotcut's filter: MLT properties by name, kept as texts as MLT keeps them.
    QtObject {
        id: filter

        property bool isNew: true
        property var values: ({})
        property var presets: []
        property int animateIn: 0
        property int animateOut: 0
        property int position: 0

        signal propertyChanged(string name)
        signal changed()

        function get(name) {
            return values[name] === undefined ? '' : values[name];
        }

        function getDouble(name, position) {
            return parseFloat(get(name));
        }

        function set(name, value, position) {
            values[name] = String(value);
            propertyChanged(name);
        }

        function keyframeCount(name) {
            return 0;
        }

        function clearSimpleAnimation(name) {
        }

        function resetProperty(name) {
            delete values[name];
        }

        function savePreset(names, presetName) {
        }

        function loadPresets() {
        }

        function deletePreset(name) {
        }

        function preset(name) {
        }

        function blockSignals(block) {
        }
    }

    QtObject {
        id: producer

        property int position: 0
        property int duration: 25
    }

    QtObject {
        id: application

        property int dialogModality: Qt.ApplicationModal

        function showStatusMessage(text) {
        }
    }

    QtObject {
        id: parameters

        function simpleKeyframesInUse() {
            return false;
        }

        function reload() {
        }

        function removeSimpleKeyframes() {
        }
    }

    QtObject {
        id: metadata

        property var keyframes: ({
            "enabled": true
        })
    }

    ScrollView {
        anchors.fill: parent

        Loader {
            id: panel

            width: scene.width
            source: 'ui.qml'
        }
    }

    TestCase {
        // The panel's row for a filter property, and its slider and box.
        function row(name) {
            var found = descendant(panel.item, function(item) {
                return item.param !== undefined && item.param && item.param.name === name;
            });
            verify(found, 'no row for ' + name);
            return found;
        }

        function descendant(item, test) {
            if (test(item))
                return item;

            for (var i = 0; i < item.children.length; ++i) {
                var found = descendant(item.children[i], test);
                if (found)
                    return found;

            }
            return null;
        }

        function sliderOf(name) {
            return descendant(row(name), function(item) {
                return item.visualPosition !== undefined && item.stepSize !== undefined;
            });
        }

        function textInputOf(name) {
            return descendant(row(name), function(item) {
                return item.cursorPosition !== undefined && item.selectAll !== undefined;
            });
        }

        // As a user does: click into the box, select what it shows, type, Return.
        function type(name, text) {
            var input = textInputOf(name);
            verify(input, 'no text box in ' + name);
            input.forceActiveFocus();
            input.selectAll();
            for (var i = 0; i < text.length; ++i) {
                var c = text[i];
                keyClick(c === '-' ? Qt.Key_Minus : c === '.' ? Qt.Key_Period : Qt.Key_0 + Number(c), Qt.NoModifier);
            }
            keyClick(Qt.Key_Return);
        }

        function stored(name) {
            return parseFloat(filter.get(name));
        }

        function test_valuesTypedBeyondTheSlidersAreTaken_data() {
            // The effect's slider spans 0 to 50 states, 20 to 100 pixels of
            // glow and the frame; it takes 0 to 32767, 1 to 400 and a frame
            // off each edge.
            return [{
                "tag": "Conductivity State",
                "name": "Conductivity State value",
                "typed": "4000",
                "value": 4000,
                "sliderAt": 50
            }, {
                "tag": "Glow Radius",
                "name": "Glow Radius value",
                "typed": "250",
                "value": 250,
                "sliderAt": 100
            }, {
                "tag": "Contextual Control Y below the frame",
                "name": "Contextual Control Y %",
                "typed": "150",
                "value": 150,
                "sliderAt": 100
            }];
        }

        function test_valuesTypedBeyondTheSlidersAreTaken(data) {
            var r = row(data.name);
            verify(r.param.sliderMax < data.value || r.param.sliderMin > data.value, 'the typed value lies beyond the slider');
            type(data.name, data.typed);
            compare(stored(data.name), data.value, 'the filter holds the typed value');
            compare(sliderOf(data.name).value, data.sliderAt, 'the slider rests at its nearest end');
            compare(Number.fromLocaleString(Qt.locale(), textInputOf(data.name).text), data.value, 'the box shows the typed value');
        }

        // Beyond what the effect takes, the box keeps the value it had.
        function test_valuesBeyondTheValidRangeAreNotTaken_data() {
            return [{
                "tag": "Conductivity State below 0",
                "name": "Conductivity State value",
                "typed": "-5"
            }, {
                "tag": "Glow Radius below 1",
                "name": "Glow Radius value",
                "typed": "0"
            }];
        }

        function test_valuesBeyondTheValidRangeAreNotTaken(data) {
            var before = stored(data.name);
            type(data.name, data.typed);
            compare(stored(data.name), before);
            compare(Number.fromLocaleString(Qt.locale(), textInputOf(data.name).text), before);
        }

        // A click on a slider sets its row's value within the slider's span:
        // the middle of Conductivity State's 0 to 50, of Glow Radius's 20 to 100.
        function test_aSliderClickSetsAValueOnItsSpan_data() {
            return [{
                "tag": "Conductivity State",
                "name": "Conductivity State value",
                "middle": 25
            }, {
                "tag": "Glow Radius",
                "name": "Glow Radius value",
                "middle": 60
            }];
        }

        function test_aSliderClickSetsAValueOnItsSpan(data) {
            var slider = sliderOf(data.name);
            mouseClick(slider, slider.leftPadding + slider.availableWidth / 2, slider.height / 2);
            var v = stored(data.name);
            verify(Math.abs(v - data.middle) < 1, data.name + ' ' + v + ' after a click on the middle of its slider');
        }

        // Last (cases run by name): what the panel left in the filter.
        function test_zzPrintTheFilter() {
            var names = Object.keys(filter.values).sort();
            verify(names.length > 20, 'the new filter holds every row');
            for (var i = 0; i < names.length; ++i) console.log('skyfork-set ' + names[i] + '=' + filter.values[names[i]])
        }

        name: 'SkyforkPanel'
        when: windowShown && panel.status === Loader.Ready
    }

}
