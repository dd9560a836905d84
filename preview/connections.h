// The preview server's connections: one thread reads every request off its
// socket and writes every response back, without blocking on any client,
// and a few workers handle whole requests. A client that sends or reads
// slowly therefore holds no worker the page needs: it holds its own
// connection, until the deadline of its request (server_limits.h) closes it.
// Requests are framed by RequestReader and bounded there; every descriptor
// is made close-on-exec, so the renders the page starts inherit none; Stop
// ends everything within a moment, whatever the clients do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skyfork::preview {

struct Peer {
    std::string address;  // numeric, as getnameinfo gives it
    int port = 0;
};

// A whole request in (RequestReader's form) and the whole response bytes out,
// on a worker thread. lastOnConnection: the response must close the
// connection; close: set true when it does (the handler's own decision).
using RequestHandler = std::function<std::string(const std::string& request, const Peer& client,
                                                 const Peer& server, bool lastOnConnection, bool& close)>;

class Connections {
public:
    explicit Connections(RequestHandler handler);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Listens on address (numeric or a name of this machine) at port (0: any
    // free one); the port listened on, or -1 when it cannot be had.
    int Listen(const std::string& address, int port);
    // Serves until Stop(); returns once every worker has finished.
    void Run();
    // From any thread: Run returns promptly, every connection closed.
    void Stop();

private:
    struct Connection;
    struct Job {
        uint64_t id;
        std::string request;
        Peer client, server;
        bool last;
    };
    struct Done {
        uint64_t id;
        std::string response;
        bool close;
    };

    void Work();
    void Accept();
    Connection* Find(uint64_t id);
    // Each of these may close c: false when it did, and c is gone.
    bool ReadFrom(Connection& c);
    bool Linger(Connection& c);
    bool WriteTo(Connection& c);
    bool Refuse(Connection& c, int status, const std::string& message);
    void Dispatch(Connection& c);
    void TakeDone();
    void MakeRoom();
    bool Close(uint64_t id);

    RequestHandler handler_;
    int listener_ = -1;
    int wake_ = -1;  // an eventfd: Stop and finished jobs
    std::atomic<bool> stopping_{false};

    std::vector<std::unique_ptr<Connection>> connections_;  // the reactor's alone
    uint64_t nextId_ = 1;
    size_t pendingBytes_ = 0;  // response bytes not yet written, in all

    std::mutex lock_;  // jobs_, done_, workers' stop
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    bool workersStop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace skyfork::preview
