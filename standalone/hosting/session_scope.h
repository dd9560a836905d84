// The Session whose command is running on this thread. Callbacks without an
// effect reference (strings, handles, messages, the broker) reach their
// Session through it; it is set around every FilterMain call.
#pragma once

namespace skyfork::standalone {

class Session;

class CurrentSessionScope {
public:
    explicit CurrentSessionScope(Session* session);
    ~CurrentSessionScope();
    CurrentSessionScope(const CurrentSessionScope&) = delete;
    CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

private:
    Session* previous_;
};

}  // namespace skyfork::standalone
