// Stands in for the text box menu Shotcut makes in C++: never opened here.
import QtQuick 2.12

Item {
    property bool readOnly: false

    signal undoTriggered()
    signal redoTriggered()
    signal cutTriggered()
    signal copyTriggered()
    signal pasteTriggered()
    signal deleteTriggered()
    signal clearTriggered()
    signal selectAllTriggered()

    function popup() {
    }
}
