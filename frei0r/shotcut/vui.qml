// Drag Origin and Contextual Control on Shotcut's video. Each point is two
// rows of params.js, its X and Y as shown, in percent of the frame; a
// keyframed coordinate gets a keyframe at the playhead.
import QtQuick 2.12
import Shotcut.Controls 1.0 as Shotcut
import 'params.js' as Skyfork

Shotcut.VuiBase {
    id: vui

    property real zoom: (video.zoom > 0) ? video.zoom : 1

    function position() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    // The points: each point's X row of params.js with its Y row, by title
    // ("Origin X", "Origin Y"); each row's property holds the coordinate as
    // shown, percent of the frame, through its factor.
    function points() {
        var out = [];
        for (var i = 0; i < Skyfork.params.length; ++i) {
            var p = Skyfork.params[i];
            if (p.title.slice(-2) !== ' X')
                continue;

            for (var j = 0; j < Skyfork.params.length; ++j) {
                if (Skyfork.params[j].title === p.title.slice(0, -2) + ' Y')
                    out.push({
                    "label": p.title.slice(0, -2),
                    "x": p,
                    "y": Skyfork.params[j]
                });

            }
        }
        return out;
    }

    // The coordinate as a fraction of the frame, and back.
    function fraction(row) {
        return (filter.getDouble(row.name, position()) * row.factor + row.offset) / 100;
    }

    function store(row, at) {
        var value = (at * 100 - row.offset) / row.factor;
        if (filter.keyframeCount(row.name) > 0)
            filter.set(row.name, value, position());
        else
            filter.set(row.name, value);
    }

    Component.onCompleted: application.showStatusMessage(qsTr('Drag Origin and Contextual Control on the video'))

    Flickable {
        anchors.fill: parent
        interactive: false
        clip: true
        contentWidth: video.rect.width * zoom
        contentHeight: video.rect.height * zoom
        contentX: video.offset.x
        contentY: video.offset.y

        Item {
            id: videoItem

            x: video.rect.x
            y: video.rect.y
            width: video.rect.width
            height: video.rect.height
            scale: zoom

            Repeater {
                model: vui.points()

                delegate: Rectangle {
                    id: handle

                    property var point: modelData

                    function place() {
                        if (drag.drag.active)
                            return ;

                        x = vui.fraction(point.x) * videoItem.width - width / 2;
                        y = vui.fraction(point.y) * videoItem.height - height / 2;
                    }

                    width: Math.max(Math.round(14 / zoom), 6)
                    height: width
                    radius: width / 2
                    color: index === 0 ? '#ffffff' : '#80c0ff'
                    border.color: '#000000'
                    border.width: Math.max(Math.round(1.5 / zoom), 1)
                    Component.onCompleted: place()

                    Text {
                        anchors.left: parent.right
                        anchors.leftMargin: 4
                        text: qsTr(handle.point.label)
                        color: handle.color
                        style: Text.Outline
                        styleColor: '#000000'
                        font.pixelSize: Math.max(Math.round(12 / zoom), 6)
                    }

                    MouseArea {
                        id: drag

                        anchors.fill: parent
                        cursorShape: Qt.SizeAllCursor
                        drag.target: parent
                        drag.threshold: 0
                        onPositionChanged: {
                            if (!drag.active)
                                return ;

                            vui.store(handle.point.x, (handle.x + handle.width / 2) / videoItem.width);
                            vui.store(handle.point.y, (handle.y + handle.height / 2) / videoItem.height);
                        }
                    }

                    Connections {
                        function onChanged() {
                            handle.place();
                        }

                        function onPropertyChanged(name) {
                            handle.place();
                        }

                        target: filter
                    }

                    Connections {
                        function onPositionChanged() {
                            handle.place();
                        }

                        target: producer
                    }

                }

            }

        }

    }

}
