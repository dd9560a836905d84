/*
 * Starts the command as a child process with its output sent to files, waits for it, and turns its
 * wait status and those files into a CliResult. Plain runs start and finish in one go; signalled
 * runs poll a condition between the two, then send the signal and time the rest. A child must be
 * reaped exactly once, either by the polling loop or by the final wait. The file helpers at the
 * end serve the same tests, and their paths sit under one test output folder.
 */
#include "run_cli.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skyfork::testing {
namespace {

struct Spawned {
    pid_t pid = -1;
    std::string outPath, errPath;
};

Spawned Start(const std::vector<std::string>& args, const std::string& cwd,
              const std::vector<std::string>& extraEnv = {}) {
    // With the process id, the counter keeps output files apart between runs of one test program
    // and between test programs running at once.
    static int counter = 0;
    std::string base = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/cli-run-" + std::to_string(::getpid()) + "-" +
                       std::to_string(++counter);
    Spawned s{-1, base + ".out", base + ".err"};
    std::vector<std::string> argv = {SKYFORK_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers refer to the strings' own buffers, so argv must not grow or change before the
    // spawn. The same holds for env and cenv below.
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Drops an inherited value, so the plug-in set below is the only one the child sees.
        if (std::string(*e).rfind("SKYFORK_PLUGIN=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string("SKYFORK_PLUGIN=") + SKYFORK_PLUGIN_PATH);
    for (const std::string& e : extraEnv) {
        // The name keeps its '=', so "PATH=" does not also remove a variable such as
        // "PATH_EXTRA=". Removing the old entry first avoids duplicates, where which one wins
        // depends on the reader. Entries must have the NAME=value form.
        const std::string name = e.substr(0, e.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string& have) { return have.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(e);
    }
    std::vector<char*> cenv;
    for (std::string& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, s.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> shell;
    std::string command;
    int rc;
    if (!cwd.empty()) {
        // posix_spawn has no portable chdir action; a shell does it.
        command = "cd \"$0\" && exec \"$@\"";
        // After -c and the script, the folder becomes $0 and the command with its arguments
        // becomes "$@", so neither needs quoting. exec keeps the process id, which lets later
        // waits and signals reach the command and not a shell.
        std::vector<char*> wrapped = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), command.data(),
                                      const_cast<char*>(cwd.c_str())};
        wrapped.insert(wrapped.end(), cargv.begin(), cargv.end());
        rc = ::posix_spawn(&s.pid, "/bin/sh", &actions, nullptr, wrapped.data(), cenv.data());
    } else {
        rc = ::posix_spawn(&s.pid, SKYFORK_CLI_PATH, &actions, nullptr, cargv.data(), cenv.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + std::string(SKYFORK_CLI_PATH));
    return s;
}

CliResult Finish(const Spawned& s) {
    int status = 0;
    // Repeats when a signal interrupts the wait. The child must not have been reaped already, or
    // waitpid would keep failing and the loop would not end.
    while (::waitpid(s.pid, &status, 0) < 0) {}
    CliResult r;
    // Follows the shell's convention: a child killed by SIGINT (2) gives 130, the same as one that
    // catches it and exits with 130.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(s.outPath);
    r.err = ReadFile(s.errPath);
    ::unlink(s.outPath.c_str());
    ::unlink(s.errPath.c_str());
    return r;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    return Finish(Start(args, cwd));
}

CliResult RunCliInterrupted(const std::vector<std::string>& args, const std::function<bool()>& ready,
                            int timeoutMs) {
    return RunCliSignalled(args, ready, timeoutMs, SIGINT);
}

CliResult RunCliSignalled(const std::vector<std::string>& args, const std::function<bool()>& ready,
                          int timeoutMs, int signal, const std::vector<std::string>& env) {
    Spawned s = Start(args, "", env);
    auto start = std::chrono::steady_clock::now();
    // A ready() that stays false turns timeoutMs into a plain delay before the signal.
    while (!ready() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs. Once it returns the pid the child
        // is reaped, so this path must return without calling Finish.
        if (::waitpid(s.pid, &status, WNOHANG) == s.pid) {
            // Ended before the signal: report as it ended.
            CliResult r;
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            r.err = ReadFile(s.errPath) + " (ended before the signal)";
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto sent = std::chrono::steady_clock::now();
    // The child has not been reaped here, so even if it has just ended its pid cannot belong to
    // another process.
    if (signal != 0) ::kill(s.pid, signal);
    CliResult r = Finish(s);
    r.secondsAfterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    return r;
}

std::string FreshDir(const std::string& name) {
    std::string dir = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/" + name;
    // Removes the folder first, so files from an earlier run cannot satisfy a test. The name is
    // placed between single quotes and must not contain one.
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make " + dir);
    return dir;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    // readdir promises no order; sorting lets tests compare whole listings with ==. A folder that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as "", which tests use as the sign that it is absent.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are flushed before a
    // program started next reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace skyfork::testing
