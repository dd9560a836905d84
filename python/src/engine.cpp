#include "engine.h"

#include <new>

#include <pthread.h>

namespace skyfork::python {

std::string Engine::ModuleFolder() {
    const std::string folder = standalone::Effect::ModuleFolder();
    return folder.empty() ? "." : folder;
}

Engine& Engine::Get() {
    // Made once and never destroyed: sessions may still be rendering on
    // daemon threads while the interpreter exits.
    static Engine* engine = [] {
        Engine* made = new Engine(standalone::Effect::Locate("", ModuleFolder()));
        loaded_ = made;
        pthread_atfork(nullptr, nullptr, &Engine::AfterFork);
        return made;
    }();
    return *engine;
}

Engine* Engine::loaded_ = nullptr;

void Engine::AfterFork() {
    // A child forked while another thread held the pool's lock would wait on
    // it for ever; the child has no other threads, so the pool is free.
    if (loaded_ != nullptr) new (&loaded_->mutex_) std::mutex;
}

Engine::Lease Engine::Borrow() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<standalone::Instance> instance = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(instance));
        }
    }
    return Lease(*this, effect_->Open());
}

void Engine::GiveBack(std::unique_ptr<standalone::Instance> instance) {
    instance->ClearCancel();
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        idle_.push_back(std::move(instance));
    } catch (const std::bad_alloc&) {
        // Called from a destructor: the session is closed instead of kept.
    }
}

Engine::Lease::~Lease() {
    if (instance_) engine_->GiveBack(std::move(instance_));
}

}  // namespace skyfork::python
