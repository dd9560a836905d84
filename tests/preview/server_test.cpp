// The built `skyfork preview` under clients that are not the page: bodies and
// headers past their limits refused while they are still being sent, slow
// clients that hold no worker the page needs and meet their request's
// deadline, Ctrl-C that ends the server promptly whatever its clients do,
// the page's Render run in the server (its progress, cancel and failures as
// skyfork render reports them), and the programs its renders start (a
// video's encoder) inheriting none of its connections.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server_limits.h"
#include "skyfork/standalone/whole_file.h"

extern char** environ;

namespace skyfork::preview {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Generous: "promptly" on a loaded machine under the sanitizers, where the
// server's own bound is a second (before, an idle kept-alive connection held
// it five seconds, a slow client forty).
constexpr double kPromptSeconds = 2.5;

// skyfork preview on a free loopback port, its address read off its first line.
class Preview {
public:
    explicit Preview(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {SKYFORK_CLI_PATH, "preview", "--port", "0"};
        // A small transparent layer unless the test gives an input.
        if (std::find(more.begin(), more.end(), "--input") == more.end())
            args.insert(args.end(), {"--size", "64x64"});
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {std::string("SKYFORK_PLUGIN=") + SKYFORK_PLUGIN_PATH};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "SKYFORK_PLUGIN=", 15) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const int spawned =
            ::posix_spawn(&pid_, SKYFORK_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        std::string line;
        char c;
        pollfd ready{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 30000) > 0 &&
               ::read(out[0], &c, 1) == 1)
            line += c;
        ::close(out[0]);
        const size_t colon = line.rfind(':');
        if (line.find("http://127.0.0.1:") != std::string::npos && colon != std::string::npos)
            port_ = std::atoi(line.c_str() + colon + 1);
    }
    ~Preview() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Sends signal and waits for the end: the exit status, and how long it took.
    int Stop(int signal, double& seconds) {
        const auto sent = Clock::now();
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whatever the server has sent within timeoutMs, to its end or to a whole
// response (headers and Content-Length bytes).
std::string Receive(int fd, int timeoutMs) {
    std::string got;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t at = got.find("Content-Length: ");
            const size_t length = at != std::string::npos && at < head ? std::stoul(got.substr(at + 16)) : 0;
            if (got.size() >= head + 4 + length) return got;
        }
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, left) <= 0) return got;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return got;
        got.append(buffer, static_cast<size_t>(n));
    }
}

bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

std::string Request(int port, const std::string& method, const std::string& path,
                    const std::string& body = "", const std::string& page = "") {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!page.empty()) text += "X-Skyfork-Page: " + page + "\r\n";
    if (method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// One request on a connection of its own: the whole response.
std::string Ask(int port, const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& page = "") {
    const int fd = Connect(port);
    if (fd < 0) return "";
    const std::string text = Request(port, method, path, body, page);
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string response = Receive(fd, 30000);
    ::close(fd);
    return response;
}

int StatusOf(const std::string& response) {
    return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : 0;
}

// The head of a request, then body bytes until the server answers: the
// answer, and the bytes that were sent before it came.
struct Flood {
    std::string answer;
    size_t sent = 0;
};
Flood SendUntilAnswered(int port, const std::string& head, const std::string& piece, size_t most) {
    Flood flood;
    const int fd = Connect(port);
    if (fd < 0) return flood;
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    while (flood.sent < most && !Readable(fd)) {
        const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            flood.sent += static_cast<size_t>(n);
        } else if (errno == EAGAIN) {
            pollfd ready{fd, POLLIN | POLLOUT, 0};
            ::poll(&ready, 1, 100);
        } else {
            break;  // the server closed: its answer, if any, is waiting to be read
        }
    }
    flood.answer = Receive(fd, 5000);
    ::close(fd);
    return flood;
}

// What any limit lets through before the refusal, socket buffers included:
// far below what each flood would send.
constexpr size_t kMostBeforeRefusal = 64u * 1024 * 1024;

TEST(PreviewServer, ABodyPastTheLimitIsRefusedWhileItIsStillBeingSent) {
    Preview server;
    ASSERT_GT(server.port(), 0) << "the preview did not start";
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    std::string chunks;
    const std::string data(65536, 'x');
    for (int i = 0; i < 16; ++i)
        chunks += "10000\r\n" + data + "\r\n";
    struct Case {
        const char* name;
        std::string head, piece;
    };
    const Case cases[] = {
        {"in chunks",
         "POST /api/session HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunks},
        {"with a length",
         "POST /api/session HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: 536870912\r\n\r\n",
         std::string(1 << 20, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Flood flood = SendUntilAnswered(server.port(), c.head, c.piece, 512u * 1024 * 1024);
        EXPECT_EQ(StatusOf(flood.answer), 413) << flood.answer.substr(0, 200);
        EXPECT_THAT(flood.answer, HasSubstr("256 KiB"));
        EXPECT_LT(flood.sent, kMostBeforeRefusal);
    }
    EXPECT_EQ(StatusOf(Ask(server.port(), "GET", "/")), 200) << "the server did not survive";
}

TEST(PreviewServer, HeadersPastTheirLimitsAreRefusedWhileTheyAreStillBeingSent) {
    Preview server;
    ASSERT_GT(server.port(), 0) << "the preview did not start";
    const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    struct Case {
        const char* name;
        std::string line;
        const char* says;
    };
    const Case cases[] = {
        {"many lines", "X-A: b\r\n", "header lines"},
        {"long lines", "X-Long: " + std::string(8192, 'v') + "\r\n", "16 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string lines;
        while (lines.size() < (1 << 20))
            lines += c.line;
        // 40,000 of them: hundreds of megabytes for the long lines.
        const Flood flood = SendUntilAnswered(server.port(), start, lines, 40000 * c.line.size());
        EXPECT_EQ(StatusOf(flood.answer), 431) << flood.answer.substr(0, 200);
        EXPECT_THAT(flood.answer, HasSubstr(c.says));
        EXPECT_LT(flood.sent, kMostBeforeRefusal);
    }
    EXPECT_EQ(StatusOf(Ask(server.port(), "GET", "/")), 200) << "the server did not survive";
}

// A client that sends its head a line at a time, each line well within any
// per-read timeout.
struct Trickler {
    int fd = -1;
    Clock::time_point first;
    std::string answer;
    bool closed = false;
    double secondsToClose = 0;
};

TEST(PreviewServer, ClientsThatTrickleHoldNoWorkerAndMeetTheirRequestsDeadline) {
    Preview server;
    ASSERT_GT(server.port(), 0) << "the preview did not start";
    constexpr int kClients = 30;  // more than the server's workers
    static_assert(kClients > kRequestWorkers);
    std::vector<Trickler> clients(kClients);
    const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    for (Trickler& t : clients) {
        t.fd = Connect(server.port());
        ASSERT_GE(t.fd, 0);
        ::send(t.fd, start.data(), start.size(), MSG_NOSIGNAL);
        t.first = Clock::now();
    }
    // One line from each every half second, for far longer than any deadline.
    const auto trickleFor = kRequestDeadline * 3;
    auto step = [&](int line) {
        for (Trickler& t : clients) {
            if (t.closed) continue;
            const std::string text = "X-Slow-" + std::to_string(line) + ": v\r\n";
            ::send(t.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            while (Readable(t.fd)) {
                char buffer[4096];
                const ssize_t n = ::recv(t.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0) {
                    t.closed = true;
                    t.secondsToClose = std::chrono::duration<double>(Clock::now() - t.first).count();
                    break;
                }
                t.answer.append(buffer, static_cast<size_t>(n));
            }
        }
    };
    int line = 0;
    for (; line < 4; ++line) {
        step(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The page, while every slow client holds its connection.
    const std::string page = Ask(server.port(), "GET", "/");
    const std::string session = Ask(server.port(), "POST", "/api/session", "{}");
    step(line++);
    int open = 0;
    for (const Trickler& t : clients)
        open += t.closed ? 0 : 1;
    EXPECT_EQ(StatusOf(page), 200) << page.substr(0, 200);
    EXPECT_EQ(StatusOf(session), 200) << session.substr(0, 200);
    EXPECT_EQ(open, kClients) << "the slow clients were let go before the page was answered";

    const auto until = Clock::now() + trickleFor;
    while (Clock::now() < until && open > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        step(line++);
        open = 0;
        for (const Trickler& t : clients)
            open += t.closed ? 0 : 1;
    }
    const double deadline = std::chrono::duration<double>(kRequestDeadline).count();
    for (const Trickler& t : clients) {
        EXPECT_TRUE(t.closed) << "a slow client was never cut off";
        EXPECT_EQ(StatusOf(t.answer), 408) << t.answer.substr(0, 200);
        EXPECT_LT(t.secondsToClose, deadline + kPromptSeconds);
        ::close(t.fd);
    }
}

TEST(PreviewServer, CtrlCStopsItPromptlyWhateverItsClientsDo) {
    Preview server;
    ASSERT_GT(server.port(), 0) << "the preview did not start";
    // A tab's kept-alive connection, idle after its request ...
    const int idle = Connect(server.port());
    const std::string get = Request(server.port(), "GET", "/");
    ::send(idle, get.data(), get.size(), MSG_NOSIGNAL);
    ASSERT_EQ(StatusOf(Receive(idle, 10000)), 200);
    // ... one that has sent half a request, and one that sent nothing.
    const int half = Connect(server.port());
    ::send(half, "GET / HTTP/1.1\r\nX-A: b\r\n", 24, MSG_NOSIGNAL);
    const int silent = Connect(server.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double seconds = 0;
    const int status = server.Stop(SIGINT, seconds);
    EXPECT_LT(seconds, kPromptSeconds);
    EXPECT_TRUE(status == 0 || status == 130) << "exit status " << status;
    for (int fd : {idle, half, silent})
        ::close(fd);
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) children.push_back(pid);
    }
    if (proc) ::closedir(proc);
    return children;
}

// The descriptors of a process that are sockets.
std::vector<std::string> SocketsOf(pid_t pid) {
    std::vector<std::string> sockets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    while (dirent* entry = fds ? ::readdir(fds) : nullptr) {
        char target[256] = "";
        const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind("socket:", 0) == 0)
            sockets.push_back(std::string(entry->d_name) + " -> " +
                              std::string(target, static_cast<size_t>(n)));
    }
    if (fds) ::closedir(fds);
    return sockets;
}

// The program a process runs ("" once it is gone).
std::string ProgramOf(pid_t pid) {
    char target[4096] = "";
    const ssize_t n =
        ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

TEST(PreviewServer, RendersThePageStartsInheritNoneOfItsConnections) {
    char folder[] = "/tmp/sf.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    Preview server({"--out", folder, "--frames", "0-399"});
    ASSERT_GT(server.port(), 0) << "the preview did not start";
    // The page's own connection stays open while its render runs; a video
    // is encoded by an ffmpeg the server starts.
    const int page = Connect(server.port());
    const std::string open = Request(server.port(), "POST", "/api/session", "{}");
    ::send(page, open.data(), open.size(), MSG_NOSIGNAL);
    const std::string session = Receive(page, 30000);
    const size_t at = session.find("\"page\":\"");
    ASSERT_NE(at, std::string::npos) << session.substr(0, 200);
    const std::string token = session.substr(at + 8, session.find('"', at + 8) - at - 8);
    const std::string render = Request(server.port(), "POST", "/api/render",
                                       R"({"values":{"11":"300"},"keys":[],"first":0,"last":399,)"
                                       R"("name":"clip","format":"webm"})",
                                       token);
    ::send(page, render.data(), render.size(), MSG_NOSIGNAL);
    ASSERT_EQ(StatusOf(Receive(page, 30000)), 202);
    std::vector<pid_t> children;
    for (int tries = 0; tries < 200 && children.empty(); ++tries) {
        children = ChildrenOf(server.pid());
        if (children.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(children.empty()) << "no render was started";
    const std::string server_program = ProgramOf(server.pid());
    for (pid_t child : children) {
        // Between its start and running its program a child still holds the
        // server's descriptors, which that step closes: look once it runs.
        std::string program = ProgramOf(child);
        for (int tries = 0; tries < 500 && program == server_program; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            program = ProgramOf(child);
        }
        const std::vector<std::string> sockets = SocketsOf(child);
        EXPECT_TRUE(sockets.empty()) << program << " inherited " << sockets.size() << " sockets, the first "
                                     << sockets.front();
    }
    const std::string cancel = Request(server.port(), "POST", "/api/render/cancel", "{}", token);
    ::send(page, cancel.data(), cancel.size(), MSG_NOSIGNAL);
    Receive(page, 30000);
    ::close(page);
    double seconds = 0;
    server.Stop(SIGINT, seconds);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

}  // namespace
}  // namespace skyfork::preview

namespace skyfork::preview {
namespace {

// A page of server: its token, and the JSON bodies of its API calls.
class PageClient {
public:
    explicit PageClient(int port) : port_(port) {
        const nlohmann::json session = Body(Ask(port_, "POST", "/api/session", "{}"));
        if (session.contains("page")) token_ = session["page"].get<std::string>();
    }
    bool opened() const { return !token_.empty(); }
    // The answer's status and JSON body.
    int Post(const std::string& path, const nlohmann::json& body, nlohmann::json& answer) {
        const std::string response = Ask(port_, "POST", path, body.dump(), token_);
        answer = Body(response);
        return StatusOf(response);
    }
    nlohmann::json RenderStatus() { return Body(Ask(port_, "GET", "/api/render", "", token_)); }
    // The render's status once it is no longer running (or after 60 s).
    nlohmann::json Finished() {
        nlohmann::json status = RenderStatus();
        for (int i = 0; i < 1200 && status.value("state", "") == "running"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            status = RenderStatus();
        }
        return status;
    }

private:
    static nlohmann::json Body(const std::string& response) {
        const size_t head = response.find("\r\n\r\n");
        if (head == std::string::npos) return nlohmann::json::object();
        return nlohmann::json::parse(response.substr(head + 4), nullptr, false);
    }
    int port_;
    std::string token_;
};

// A folder under /tmp, removed with what is in it.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/sf.XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~TempFolder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        DIR* dir = ::opendir(path.c_str());
        while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);  // a temporary file too
        }
        if (dir) ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

TEST(PreviewRender, CancelStopsTheJobKeepingOnlyTheFramesItFinished) {
    TempFolder out;
    ASSERT_FALSE(out.path.empty());
    // Far more frames than are written before the cancel arrives.
    Preview server({"--out", out.path, "--frames", "0-99999"});
    ASSERT_GT(server.port(), 0) << "the preview did not start";
    PageClient page(server.port());
    ASSERT_TRUE(page.opened());
    const nlohmann::json render = {{"values", nlohmann::json::object()},
                                   {"keys", nlohmann::json::array()},
                                   {"first", 0},
                                   {"last", 99999},
                                   {"name", "run"},
                                   {"format", "png"}};
    nlohmann::json answer;
    ASSERT_EQ(page.Post("/api/render", render, answer), 202) << answer.dump();
    EXPECT_EQ(answer.value("file", ""), "run_%04d.png");
    nlohmann::json status = page.RenderStatus();
    for (int i = 0; i < 600 && status.value("state", "") == "running" && status.value("done", 0) < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = page.RenderStatus();
    }
    ASSERT_EQ(status.value("state", ""), "running") << status.dump();
    EXPECT_EQ(status.value("total", 0), 100000);
    // One job at a time.
    nlohmann::json second = render;
    second["name"] = "other";
    EXPECT_EQ(page.Post("/api/render", second, answer), 409);
    EXPECT_THAT(answer.value("error", ""), HasSubstr("already running"));

    ASSERT_EQ(page.Post("/api/render/cancel", nlohmann::json::object(), answer), 200);
    status = page.Finished();
    ASSERT_EQ(status.value("state", ""), "cancelled") << status.dump();
    const std::vector<std::string> files = out.Files();
    ASSERT_FALSE(files.empty());
    ASSERT_LT(files.size(), 100000u);
    // The frames written, in order from the first, each whole; no
    // temporary file is left, and the message says what was kept.
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "run_%04zu.png", i);
        ASSERT_EQ(files[i], name);
        EXPECT_EQ(standalone::CheckWholeFile(out.path + "/" + name).state, standalone::FileState::Whole)
            << name;
    }
    EXPECT_EQ(status.value("done", -1), static_cast<int>(files.size()));
    EXPECT_EQ(status.value("message", ""), "interrupted; kept the " + std::to_string(files.size()) +
                                               " finished frames " + out.path + "/run_0000.png to " +
                                               out.path + "/" + files.back());
    // The next render runs.
    ASSERT_EQ(page.Post("/api/render", second, answer), 202) << answer.dump();
    ASSERT_EQ(page.Post("/api/render/cancel", nlohmann::json::object(), answer), 200);
    EXPECT_EQ(page.Finished().value("state", ""), "cancelled");
}

TEST(PreviewRender, AJobThatFailsReportsWhatSkyforkRenderSays) {
    struct Case {
        const char* what;
        std::function<void(const std::string& plates, const std::string& out)> spoil;
        std::vector<std::string> says;
    };
    const auto remove = [](const std::string& path) { std::system(("rm -rf '" + path + "'").c_str()); };
    const Case cases[] = {
        // Found as the job is planned, before anything is written.
        {"the plates moved away after the page opened",
         [&](const std::string& plates, const std::string&) { remove(plates); },
         {"matches no file"}},
        {"the output folder removed",
         [&](const std::string&, const std::string& out) { remove(out); },
         {"does not exist; create it or choose another --out"}},
        // Found as the frames are rendered: the job stops there, keeping
        // the frames before it that were written by then.
        {"a plate spoiled",
         [](const std::string& plates, const std::string&) {
             std::ofstream(plates + "/seq_02.png", std::ios::trunc) << "not a picture";
         },
         {"cannot read PNG", "seq_02.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder in, out;
        const std::string plates = in.path + "/seq_%02d.png";
        const std::string make =
            std::string(SKYFORK_CLI_PATH) + " render -q --size 64x48 --frames 0-3 --out " + plates;
        ASSERT_EQ(std::system(("SKYFORK_PLUGIN='" SKYFORK_PLUGIN_PATH "' " + make).c_str()), 0);
        Preview server({"--input", plates, "--out", out.path});
        ASSERT_GT(server.port(), 0) << "the preview did not start";
        PageClient page(server.port());
        ASSERT_TRUE(page.opened());
        c.spoil(in.path, out.path);
        nlohmann::json answer;
        ASSERT_EQ(page.Post("/api/render", {{"first", 0}, {"last", 3}, {"name", "take"}, {"format", "png"}},
                            answer),
                  202)
            << answer.dump();
        const nlohmann::json status = page.Finished();
        EXPECT_EQ(status.value("state", ""), "failed") << status.dump();
        for (const std::string& says : c.says)
            EXPECT_THAT(status.value("message", ""), HasSubstr(says));
        const std::vector<std::string> files = out.Files();
        EXPECT_EQ(status.value("done", -1), static_cast<int>(files.size()));
        EXPECT_LE(files.size(), 2u);
        for (const std::string& name : files)
            EXPECT_EQ(standalone::CheckWholeFile(out.path + "/" + name).state, standalone::FileState::Whole)
                << name;
    }
}

}  // namespace
}  // namespace skyfork::preview
