// Stands in for the screen colour picker Shotcut makes in C++: never used here.
import QtQuick 2.12

Item {
    signal colorPicked(color color)
    signal cancelled()
}
