// Messages for the user of ffmpeg or MLT: one line on stderr each, prefixed
// with the adapter's name. Hosts call frei0r for every frame, so a Reporter
// says each distinct message once. Report is safe on any thread; a Reporter
// belongs to one instance and is used under its lock.
#pragma once

#include <set>
#include <string>

namespace skyfork::frei0r {

void Report(const std::string& message);

class Reporter {
public:
    void Say(const std::string& message);

private:
    std::set<std::string> said_;
};

}  // namespace skyfork::frei0r
