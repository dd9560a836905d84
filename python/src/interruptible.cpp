#include "interruptible.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace skyfork::python {
namespace {

// How long a pending Ctrl-C may wait before the render is cancelled.
constexpr std::chrono::milliseconds kSignalCheck{10};

bool OnMainThread() {
    static const unsigned long mainThread = [] {
        py::object threading = py::module_::import("threading");
        return threading.attr("main_thread")().attr("ident").cast<unsigned long>();
    }();
    return PyThread_get_thread_ident() == mainThread;
}

// The main thread's renders run here, one at a time. One thread for the
// process's life rather than one per render: a new thread's malloc arena
// gives its memory back when it ends, and each render would then touch
// megabytes of fresh pages. A forked child (multiprocessing) has no copy of
// the thread, so it starts a runner of its own.
class Runner {
public:
    // Called on the main thread with the GIL held.
    static Runner& Get() {
        static const int registered = pthread_atfork(nullptr, nullptr, [] { Current() = nullptr; });
        (void)registered;
        if (Current() == nullptr) Current() = new Runner;  // never destroyed: waits idle at exit
        return *Current();
    }

    void Start(const std::function<void()>& work) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        done_ = false;
        error_ = nullptr;
        wake_.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(mutex_);
        return finished_.wait_for(lock, time, [this] { return done_; });
    }
    // After WaitFor gave true: what the work threw, if anything.
    std::exception_ptr error() const { return error_; }

private:
    Runner() : thread_([this] { Loop(); }) { thread_.detach(); }
    static Runner*& Current() {
        static Runner* current = nullptr;
        return current;
    }

    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return work_ != nullptr; });
            const std::function<void()>* work = work_;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*work)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            work_ = nullptr;
            error_ = error;
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void()>* work_ = nullptr;
    bool done_ = true;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace

void RunInterruptible(const std::function<void()>& cancel, const std::function<void()>& work) {
    if (!OnMainThread()) {
        py::gil_scoped_release unlocked;
        work();
        return;
    }
    Runner& runner = Runner::Get();
    runner.Start(work);
    for (;;) {
        {
            py::gil_scoped_release unlocked;
            if (runner.WaitFor(kSignalCheck)) break;
        }
        if (PyErr_CheckSignals() != 0) {
            py::error_already_set raised;  // takes the pending exception
            cancel();
            {
                py::gil_scoped_release unlocked;
                while (!runner.WaitFor(kSignalCheck)) {}
            }
            throw raised;  // the interrupt is what the caller sees, whatever the work did
        }
    }
    if (std::exception_ptr error = runner.error()) std::rethrow_exception(error);
}

standalone::RenderResult RunInterruptible(standalone::Instance& instance,
                                          const std::function<standalone::RenderResult()>& work) {
    standalone::RenderResult result;
    RunInterruptible([&instance] { instance.Cancel(); }, [&] { result = work(); });
    return result;
}

}  // namespace skyfork::python
