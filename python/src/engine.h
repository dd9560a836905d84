// The plug-in as the module holds it: loaded once per process on first use,
// and a pool of sessions so that each render borrows one instead of setting
// the effect up again. Any thread may borrow; a session serves one render at
// a time, and the pool grows to the number of renders running at once.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"

namespace skyfork::python {

class Engine {
public:
    // The process's engine, loading the plug-in the first time: $SKYFORK_PLUGIN,
    // else libskyfork.so beside the module, else the installed one. Throws
    // standalone::LoadError.
    static Engine& Get();

    const std::shared_ptr<const standalone::Effect>& effect() const { return effect_; }

    // A session for one render, given back to the pool (its cancel cleared)
    // when the lease ends.
    class Lease {
    public:
        Lease(Engine& engine, std::unique_ptr<standalone::Instance> instance)
            : engine_(&engine), instance_(std::move(instance)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        standalone::Instance& operator*() const { return *instance_; }
        standalone::Instance* operator->() const { return instance_.get(); }

    private:
        Engine* engine_;
        std::unique_ptr<standalone::Instance> instance_;
    };
    Lease Borrow();

    // Where the plug-in was looked for, for messages.
    static std::string ModuleFolder();

private:
    explicit Engine(std::shared_ptr<const standalone::Effect> effect) : effect_(std::move(effect)) {}
    void GiveBack(std::unique_ptr<standalone::Instance> instance);
    static void AfterFork();  // in a forked child
    static Engine* loaded_;

    std::shared_ptr<const standalone::Effect> effect_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<standalone::Instance>> idle_;
};

}  // namespace skyfork::python
