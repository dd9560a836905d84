/*
 * Serves HTTP connections with one reactor thread, the caller of Run, and a fixed set of worker
 * threads. The reactor owns the sockets and the connection list: it polls, feeds arriving bytes to
 * a connection's reader, and queues a whole request as a job. A worker runs the handler and queues
 * the response, then writes to an eventfd so that the reactor wakes and sends it. The job and
 * response queues are what the two sides exchange, both under one mutex, while connections
 * themselves stay with the reactor and need no lock. Listen must succeed before Run, and Stop
 * makes Run return.
 */
#include "connections.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include "request_reader.h"
#include "server_limits.h"

namespace skyfork::preview {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes taken off a socket at a time, and reads of one connection per wake,
// so that one fast client cannot keep the others waiting.
constexpr size_t kReadBytes = 64 * 1024;
constexpr int kReadsPerWake = 4;

// A status without a row still gets a phrase, so the status line stays well formed.
const char* Reason(int status) {
    struct Row {
        int status;
        const char* reason;
    };
    static constexpr Row kReasons[] = {
        {400, "Bad Request"},
        {408, "Request Timeout"},
        {413, "Content Too Large"},
        {417, "Expectation Failed"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {505, "HTTP Version Not Supported"},
    };
    for (const Row& row : kReasons)
        if (row.status == status) return row.reason;
    return "Error";
}

// The numeric flags keep this from making a name lookup, which could block the reactor. If the
// call fails, the peer keeps its default values.
Peer NameOf(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
    Peer peer;
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        peer.address = host;
        peer.port = std::atoi(service);
    }
    return peer;
}

// An eventfd adds up what is written to it, so several wakes before the reactor's read become one.
// Nothing is lost by that, because TakeDone takes the whole queue.
void Wake(int fd) {
    const uint64_t one = 1;
    // A full counter already wakes the reactor: nothing to retry.
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace

// One client socket and where it stands. The usual round is Idle, Reading, Handling, Writing and
// back to Idle; a refused request goes to Writing without a worker and then to Lingering. Only the
// reactor thread touches it.
struct Connections::Connection {
    enum class State {
        Idle,       // between requests: waiting for the first byte of the next
        Reading,    // a request's head or body
        Handling,   // with a worker
        Writing,    // its response
        Lingering,  // refused and answered: reading what the client still sends, then closing
    };

    // Jobs and poll entries refer to a connection by id, not by pointer, since it may be closed
    // before they are looked at. Ids count upwards, so an old one does not find a newer
    // connection, whereas descriptors are reused by the system.
    uint64_t id = 0;
    int fd = -1;
    Peer client, server;
    RequestReader reader;
    State state = State::Idle;
    std::string out;  // bytes to write: an interim "100 Continue" or the response
    // Bytes of out already sent. Both are reset together once the whole of out has gone.
    size_t written = 0;
    // While set, the response's bytes are counted in pendingBytes_, and progress in sending moves
    // the deadline.
    bool responding = false;  // out holds a response (not only an interim line)
    bool closeAfter = false;  // close once the response is written
    bool refused = false;     // the response refuses the request: linger before closing
    size_t lingered = 0;      // bytes read and dropped while lingering
    size_t served = 0;
    Clock::time_point deadline;  // of the current state; none while Handling
    Clock::time_point since;     // when it last had a request handled, or was accepted
};

Connections::Connections(RequestHandler handler) : handler_(std::move(handler)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// Run must have returned before this. It has then already joined the workers and closed the
// sockets; the loops here serve an object whose Run was never called or did not finish its own
// cleanup.
Connections::~Connections() {
    Stop();
    {
        std::lock_guard<std::mutex> guard(lock_);
        workersStop_ = true;
    }
    jobReady_.notify_all();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    for (auto& c : connections_)
        ::close(c->fd);
    if (listener_ >= 0) ::close(listener_);
    if (wake_ >= 0) ::close(wake_);
}

// Tries the addresses the name resolves to until one can be bound, and returns the port in use or
// -1. The port is read back from the socket, so a request for port 0 returns the one the system
// picked.
int Connections::Listen(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int bound = -1;
    for (addrinfo* a = found; a != nullptr && bound < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Not the port another server holds: a second preview on a port in
        // use must fail, not split the pages between two servers.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            bound = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (bound < 0 || wake_ < 0) return -1;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(bound, reinterpret_cast<sockaddr*>(&local), &length);
    listener_ = bound;
    return NameOf(local, length).port;
}

void Connections::Stop() {
    // Set before the wake, so that the loop finds it when poll returns. Without the wake a quiet
    // loop would notice up to about a second later.
    stopping_ = true;
    if (wake_ >= 0) Wake(wake_);
}

void Connections::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock_);
            // The stop flag is tested before the queue, so jobs still waiting at shutdown are
            // dropped. The lock is released before the handler runs, which lets other workers and
            // the reactor go on meanwhile.
            jobReady_.wait(guard, [this] { return workersStop_ || !jobs_.empty(); });
            if (workersStop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Done done{job.id, "", job.last};
        try {
            done.response = handler_(job.request, job.client, job.server, job.last, done.close);
        } catch (...) {
            // An exception leaving a thread would end the process. It becomes an empty response
            // instead, and an empty response, thrown or returned, is answered with the 500 below.
            done.response = "";
        }
        if (done.response.empty()) {
            const std::string body = R"({"error":"the server failed to answer this request"})";
            done.response =
                "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            done.close = true;
        }
        {
            // The response is queued before the wake. The other way round, the reactor could wake,
            // find nothing, and leave the response lying until some later wake, since it looks at
            // the queue only when the eventfd is readable.
            std::lock_guard<std::mutex> guard(lock_);
            done_.push_back(std::move(done));
        }
        Wake(wake_);
    }
}

void Connections::Run() {
    if (listener_ < 0) return;
    for (int i = 0; i < kRequestWorkers; ++i)
        workers_.emplace_back([this] { Work(); });

    std::vector<pollfd> polled;
    std::vector<uint64_t> ids;  // the connection of each polled entry past the first two
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        // Rebuilt on each pass, with the eventfd at 0 and the listener at 1, so connection i of
        // ids sits at i + 2.
        polled.assign({{wake_, POLLIN, 0}, {listener_, POLLIN, 0}});
        ids.clear();
        Clock::time_point next = now + std::chrono::seconds(1);
        for (auto& c : connections_) {
            short events = 0;
            // No input is asked for while a request is handled or its response written. Further
            // requests wait in the socket's buffer, which holds the client back and keeps one
            // request per connection in progress.
            if (c->state == Connection::State::Idle || c->state == Connection::State::Reading ||
                c->state == Connection::State::Lingering)
                events |= POLLIN;
            if (c->written < c->out.size()) events |= POLLOUT;
            polled.push_back({c->fd, events, 0});
            ids.push_back(c->id);
            if (c->state != Connection::State::Handling) next = std::min(next, c->deadline);
        }
        // The cast drops fractions of a millisecond, so one is added: a deadline 0.4 ms away gives
        // 0 + 1 = 1 ms. Without it poll would return just before the deadline, over and over. A
        // deadline already past counts as 0.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        const int ready =
            ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(0, wait)) + 1);
        if (ready < 0 && errno != EINTR) break;
        if (stopping_) break;

        if (polled[0].revents & POLLIN) {
            // Reading sets the counter back to zero; otherwise poll would report it again at once.
            // It comes before TakeDone, so a response queued in between brings its own wake.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
            TakeDone();
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            const short revents = polled[i + 2].revents;
            if (revents == 0) continue;
            // Looked up again because TakeDone or an earlier turn of this loop may have closed it.
            // The state is also read afresh below, as it may have changed since poll was called.
            Connection* c = Find(ids[i]);
            if (c == nullptr) continue;
            if ((revents & POLLOUT) && !WriteTo(*c)) continue;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                if (c->state == Connection::State::Lingering) {
                    Linger(*c);
                } else if (c->state == Connection::State::Idle || c->state == Connection::State::Reading) {
                    ReadFrom(*c);
                } else if ((revents & (POLLHUP | POLLERR)) && c->state == Connection::State::Writing) {
                    Close(c->id);
                }
            }
        }
        if (polled[1].revents & POLLIN) Accept();

        // Deadlines: an idle connection or a stalled response is closed; a
        // request not whole in time is answered 408.
        const Clock::time_point after = Clock::now();
        // Gathered first: Refuse and Close can erase from connections_, which must not happen
        // while it is being walked.
        std::vector<uint64_t> expired;
        for (auto& c : connections_)
            if (c->state != Connection::State::Handling && c->deadline <= after) expired.push_back(c->id);
        for (uint64_t id : expired) {
            Connection* c = Find(id);
            if (c == nullptr) continue;
            if (c->state == Connection::State::Reading && !c->responding)
                Refuse(*c, 408,
                       "the request did not arrive whole within the server's limit of " +
                           std::to_string(kRequestDeadline.count()) + " s");
            else
                Close(c->id);
        }
    }

    // Everything closed; the workers finish the request each is on.
    for (auto& c : connections_)
        ::close(c->fd);
    connections_.clear();
    ::close(listener_);
    listener_ = -1;
    {
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // cannot miss it. Nothing clears the flag again, so a Connections object serves one Run.
        std::lock_guard<std::mutex> guard(lock_);
        workersStop_ = true;
        jobs_.clear();
    }
    jobReady_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

// Null once the connection is closed. The pointer stays good while others come and go, because the
// list holds owning pointers, but not past a Close of this id.
Connections::Connection* Connections::Find(uint64_t id) {
    auto it =
        std::find_if(connections_.begin(), connections_.end(), [&](const auto& c) { return c->id == id; });
    return it == connections_.end() ? nullptr : it->get();
}

void Connections::Accept() {
    // Takes what is waiting until accept would block, which relies on the listener being
    // non-blocking. A client that gave up before being accepted is passed over.
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN, or out of descriptors until some close
        }
        // MakeRoom finds nobody when the connections are all being handled or written to. The
        // newcomer is then closed without an answer.
        if (connections_.size() >= kMaxConnections) MakeRoom();
        if (connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // Headers and body leave at once: small answers are not held back
        // waiting for the browser's delayed acknowledgement.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->fd = fd;
        c->client = NameOf(address, length);
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
        c->server = NameOf(local, localLength);
        c->since = Clock::now();
        c->deadline = c->since + kKeepAliveIdle;
        connections_.push_back(std::move(c));
    }
}

// Past kMaxConnections: the connection that has waited longest for a request
// to be handled (idle, or still sending one) gives way to the new one.
void Connections::MakeRoom() {
    auto oldest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const auto state = (*it)->state;
        if (state != Connection::State::Idle && state != Connection::State::Reading &&
            state != Connection::State::Lingering)
            continue;
        // Arriving bytes do not renew since, so a client that sends its request in drips cannot
        // protect its place.
        if (oldest == connections_.end() || (*it)->since < (*oldest)->since) oldest = it;
    }
    if (oldest != connections_.end()) Close((*oldest)->id);
}

// False means the connection has been closed and c no longer exists, so the caller must not touch
// it. Linger, Refuse, WriteTo and Close follow the same rule.
bool Connections::ReadFrom(Connection& c) {
    char buffer[kReadBytes];
    // Stopping after a few reads loses nothing: poll reports the socket again on the next pass if
    // bytes remain.
    for (int reads = 0; reads < kReadsPerWake; ++reads) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return Close(c.id);  // the client closed, or the connection broke
        // The request's deadline starts with its first bytes and is not moved by later ones, so
        // sending slowly does not extend it.
        if (c.state == Connection::State::Idle) {
            c.state = Connection::State::Reading;
            c.deadline = Clock::now() + kRequestDeadline;
        }
        const RequestReader::State state = c.reader.Feed(buffer, static_cast<size_t>(n));
        if (state == RequestReader::State::Refused) return Refuse(c, c.reader.status(), c.reader.refusal());
        // A client that asked for this line may hold its body back until it comes, so it is sent
        // before reading on.
        if (c.reader.TakeContinue()) {
            c.out += "HTTP/1.1 100 Continue\r\n\r\n";
            if (!WriteTo(c)) return false;
        }
        if (state == RequestReader::State::Complete) {
            Dispatch(c);
            return true;
        }
    }
    return true;
}

// Closing a socket with unread input makes TCP reset the connection, and the reset can destroy a
// response the client has not read yet. Input is therefore drained first, within a byte limit here
// and a time limit set by WriteTo.
bool Connections::Linger(Connection& c) {
    char buffer[kReadBytes];
    for (int reads = 0; reads < kReadsPerWake; ++reads) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return Close(c.id);
        c.lingered += static_cast<size_t>(n);
        if (c.lingered > kRefusalLingerBytes) return Close(c.id);
    }
    return true;
}

void Connections::Dispatch(Connection& c) {
    c.state = Connection::State::Handling;
    c.since = Clock::now();
    // The last field tells the handler that no further request will follow. With a limit of 100,
    // that is the request dispatched when served is 99.
    Job job{c.id, c.reader.request(), c.client, c.server, c.served + 1 >= kMaxRequestsPerConnection};
    {
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.push_back(std::move(job));
    }
    jobReady_.notify_one();
}

bool Connections::Refuse(Connection& c, int status, const std::string& message) {
    const std::string body = nlohmann::json{{"error", message}}.dump();
    std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
        "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    c.state = Connection::State::Writing;
    c.responding = true;
    c.closeAfter = true;
    c.refused = true;
    pendingBytes_ += response.size();
    // Appended, not assigned: an interim line may still be partly unsent, and the client must
    // receive it whole before the response.
    c.out += response;
    c.deadline = Clock::now() + kResponseStall;
    return WriteTo(c);
}

void Connections::TakeDone() {
    // The queue is swapped out so that the lock is held briefly, and workers can go on queueing
    // while responses are sent.
    std::deque<Done> done;
    {
        std::lock_guard<std::mutex> guard(lock_);
        done.swap(done_);
    }
    for (Done& d : done) {
        auto it = std::find_if(connections_.begin(), connections_.end(),
                               [&](const auto& c) { return c->id == d.id; });
        if (it == connections_.end()) continue;  // closed meanwhile
        Connection& c = **it;
        c.state = Connection::State::Writing;
        c.responding = true;
        c.closeAfter = d.close;
        pendingBytes_ += d.response.size();
        c.out += d.response;
        c.deadline = Clock::now() + kResponseStall;
        // Responses nobody reads are not kept without end: the one whose
        // client has gone longest without reading makes room.
        while (pendingBytes_ > kMaxPendingResponseBytes) {
            // Each sent piece of a response pushes its deadline on, so the earliest deadline marks
            // the client that has stood still longest. The connection being answered is left out,
            // which means a single response larger than the limit is still sent. Closing another
            // one leaves c valid, as it is held by pointer.
            Connection* stalled = nullptr;
            for (auto& other : connections_)
                if (other->id != c.id && other->responding &&
                    (!stalled || other->deadline < stalled->deadline))
                    stalled = other.get();
            if (stalled == nullptr) break;
            Close(stalled->id);
        }
        WriteTo(c);
    }
}

// Sends as much as the socket takes. It is called as soon as there is something to send and again
// when poll reports room; a full socket returns true and leaves the rest in out.
bool Connections::WriteTo(Connection& c) {
    while (c.written < c.out.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return Close(c.id);
        c.written += static_cast<size_t>(n);
        // An interim line does not count as progress, because the deadline then in force is that
        // of the arriving request.
        if (c.responding) c.deadline = Clock::now() + kResponseStall;  // progress
    }
    const size_t size = c.out.size();
    c.out.clear();
    c.written = 0;
    if (!c.responding) return true;  // an interim line: the request goes on arriving
    // The bytes are given back before responding is cleared, and Close gives them back only while
    // it is set, so they are not subtracted twice. The minimum keeps the unsigned count from
    // wrapping.
    pendingBytes_ -= std::min(pendingBytes_, size);
    c.responding = false;
    ++c.served;
    // Tested before closeAfter, which Refuse sets as well; the other order would close at once and
    // skip the lingering.
    if (c.refused) {
        // Nothing more is written; what the client still sends is read and
        // dropped for a moment, so that its refusal reaches it.
        ::shutdown(c.fd, SHUT_WR);
        c.state = Connection::State::Lingering;
        c.deadline = Clock::now() + kRefusalLinger;
        return true;
    }
    if (c.closeAfter || c.served >= kMaxRequestsPerConnection) return Close(c.id);
    // The next request: maybe already here, pipelined behind this one.
    c.state = Connection::State::Idle;
    c.since = Clock::now();
    c.deadline = c.since + kKeepAliveIdle;
    // Requests sent back to back may already lie in the reader, and poll would not report bytes
    // that have left the socket. So a whole one is dispatched here, and a part of one starts its
    // deadline.
    const RequestReader::State next = c.reader.Next();
    if (next == RequestReader::State::Refused) return Refuse(c, c.reader.status(), c.reader.refusal());
    if (c.reader.started()) {
        c.state = Connection::State::Reading;
        c.deadline = Clock::now() + kRequestDeadline;
    }
    if (next == RequestReader::State::Complete) Dispatch(c);
    return true;
}

// Returns false even on success, so that callers can end with return Close and pass on that the
// connection is gone.
bool Connections::Close(uint64_t id) {
    auto it =
        std::find_if(connections_.begin(), connections_.end(), [&](const auto& c) { return c->id == id; });
    if (it == connections_.end()) return false;
    Connection& c = **it;
    // An unfinished response was counted at its full size, so the whole of out is taken off, not
    // just the unsent part.
    if (c.responding) pendingBytes_ -= std::min(pendingBytes_, c.out.size());
    ::close(c.fd);
    connections_.erase(it);
    return false;
}

}  // namespace skyfork::preview
