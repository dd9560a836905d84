// Runs the built skyfork binary as a user would, capturing its output.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace skyfork::testing {

struct CliResult {
    int exitCode = -1;  // 128 + signal when killed by one
    std::string out;
    std::string err;
    double secondsAfterSignal = 0;  // RunCliSignalled: from the signal to the end
};

// Runs SKYFORK_CLI_PATH with args, SKYFORK_PLUGIN set to the built plug-in,
// in folder cwd ("" for the current one).
CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd = "");

// As RunCli, but sends SIGINT once ready() is true (polled every 10 ms) or
// after timeoutMs, whichever comes first; the process must then end by itself.
CliResult RunCliInterrupted(const std::vector<std::string>& args, const std::function<bool()>& ready,
                            int timeoutMs);

// As RunCliInterrupted with any signal (0: none, ready() may act instead),
// and env entries ("NAME=value") added to the environment.
CliResult RunCliSignalled(const std::vector<std::string>& args, const std::function<bool()>& ready,
                          int timeoutMs, int signal, const std::vector<std::string>& env = {});

// Helpers for files the tests create and inspect.
std::string FreshDir(const std::string& name);             // empty folder under SKYFORK_TEST_OUTPUT_DIR
std::vector<std::string> ListDir(const std::string& dir);  // sorted names, hidden ones included
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace skyfork::testing
