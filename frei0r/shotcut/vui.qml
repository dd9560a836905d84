// Drag Origin and Contextual Control on Shotcut's video. Each point is two
// filter properties, its X and Y as fractions of the frame (params.js); a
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

    // The points: every "<name> X" of params.js with its "<name> Y".
    function points() {
        var out = [];
        for (var i = 0; i < Skyfork.params.length; ++i) {
            var n = Skyfork.params[i].name;
            if (n.slice(-2) === ' X')
                out.push(n.slice(0, -2));
        }
        return out;
    }

    function store(name, value) {
        if (filter.keyframeCount(name) > 0)
            filter.set(name, value, position());
        else
            filter.set(name, value);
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

                    property string point: modelData

                    function place() {
                        if (drag.drag.active)
                            return ;

                        x = filter.getDouble(point + ' X', vui.position()) * videoItem.width - width / 2;
                        y = filter.getDouble(point + ' Y', vui.position()) * videoItem.height - height / 2;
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
                        text: qsTr(handle.point)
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

                            vui.store(handle.point + ' X', (handle.x + handle.width / 2) / videoItem.width);
                            vui.store(handle.point + ' Y', (handle.y + handle.height / 2) / videoItem.height);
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
