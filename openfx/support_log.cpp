// The log of OpenFX's C++ support library, in place of its own ofxsLog.cpp.
// That one writes to a file only when built with DEBUG, and keeps its indent
// in a plain int that every action changes: instances rendering side by side
// race on it. The bundle's log writes nothing and keeps nothing.
#include <string>

#include "ofxsLog.h"

namespace OFX::Log {

void indent() {}
void outdent() {}
void setFileName(const std::string&) {}
bool open() {
    return false;
}
void close() {}
void print(const char*, ...) {}
void warning(bool, const char*, ...) {}
void error(bool, const char*, ...) {}

}  // namespace OFX::Log
