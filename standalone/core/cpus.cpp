#include "skyfork/standalone/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace skyfork::standalone {
namespace cpus {
namespace {

// /proc/self/mountinfo lists every mount; a host with thousands of
// containers has long ones, still far below this.
constexpr std::streamsize kMaxDescriptionBytes = 4 << 20;
// The largest mask sched_getaffinity is asked for: Linux's own upper bound
// on CPUs (CONFIG_NR_CPUS) is 8192.
constexpr int kMaxMaskCpus = 1 << 16;

bool ReadSmallFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.clear();
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaxDescriptionBytes) return false;
    }
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool ParsePositive(const std::string& text, double& value) {
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || n <= 0) return false;
    while (*end == ' ' || *end == '\n')
        ++end;
    if (*end != '\0') return false;
    value = static_cast<double>(n);
    return true;
}

// The two kinds of hierarchy that can hold a CPU quota.
enum class Hierarchy { V1Cpu, V2 };

// The quota one group's files set, if any.
std::optional<double> GroupQuota(Hierarchy kind, const std::string& dir) {
    std::string text;
    double quota = 0, period = 0;
    if (kind == Hierarchy::V2) {
        // "max 100000" (none) or "<quota> <period>", in microseconds.
        if (!ReadSmallFile(dir + "/cpu.max", text)) return std::nullopt;
        const std::vector<std::string> words = Split(text.substr(0, text.find('\n')), ' ');
        if (words.size() != 2 || !ParsePositive(words[0], quota) || !ParsePositive(words[1], period))
            return std::nullopt;
    } else {
        // -1 is no quota.
        std::string periodText;
        if (!ReadSmallFile(dir + "/cpu.cfs_quota_us", text) || !ParsePositive(text, quota) ||
            !ReadSmallFile(dir + "/cpu.cfs_period_us", periodText) || !ParsePositive(periodText, period))
            return std::nullopt;
    }
    return quota / period;
}

// The tightest quota from dir up to the hierarchy's mount point.
std::optional<double> QuotaUpwards(Hierarchy kind, const std::string& mountPoint, std::string dir) {
    std::optional<double> tightest;
    for (;;) {
        if (std::optional<double> q = GroupQuota(kind, dir); q && (!tightest || *q < *tightest)) tightest = q;
        if (dir.size() <= mountPoint.size()) break;
        const size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos || slash < mountPoint.size()) {
            dir = mountPoint;
        } else {
            dir.erase(slash);
        }
    }
    return tightest;
}

// The folder of the process's group in a hierarchy mounted at mountPoint
// whose root is the group mountRoot. Inside a container the mount's root is
// often the container's own group while /proc/self/cgroup names it from the
// top, or names "/" from inside a cgroup namespace.
std::string GroupFolder(const std::string& mountPoint, const std::string& mountRoot,
                        const std::string& group) {
    std::string relative = group;
    if (mountRoot != "/") {
        if (group.compare(0, mountRoot.size(), mountRoot) == 0 &&
            (group.size() == mountRoot.size() || group[mountRoot.size()] == '/'))
            relative = group.substr(mountRoot.size());
        else
            relative = "/";
    }
    if (relative.find("/..") != std::string::npos) relative = "/";
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    std::string folder = mountPoint;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + relative;
}

}  // namespace

std::optional<double> CgroupQuota(const CgroupFiles& files) {
    std::string cgroupText, mountText;
    if (!ReadSmallFile(files.cgroup, cgroupText) || !ReadSmallFile(files.mountinfo, mountText))
        return std::nullopt;

    // "0::/path" is the v2 group; "N:cpu,cpuacct:/path" the v1 group of the
    // hierarchy with the cpu controller.
    std::optional<std::string> v2Group, v1Group;
    for (const std::string& line : Split(cgroupText, '\n')) {
        const size_t first = line.find(':'),
                     second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first),
                          controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/') continue;
        if (id == "0" && controllers.empty() && !v2Group) v2Group = path;
        if (Contains(Split(controllers, ','), "cpu") && !v1Group) v1Group = path;
    }

    std::optional<double> tightest;
    const auto consider = [&](std::optional<double> q) {
        if (q && (!tightest || *q < *tightest)) tightest = q;
    };
    bool v2Seen = false, v1Seen = false;
    for (const std::string& line : Split(mountText, '\n')) {
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const std::vector<std::string> before = Split(line.substr(0, dash), ' ');
        const std::vector<std::string> after = Split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        const std::string root = Unescape(before[3]), mountPoint = Unescape(before[4]);
        if (after[0] == "cgroup2" && v2Group && !v2Seen) {
            v2Seen = true;
            consider(QuotaUpwards(Hierarchy::V2, mountPoint, GroupFolder(mountPoint, root, *v2Group)));
        } else if (after[0] == "cgroup" && v1Group && !v1Seen && Contains(Split(after[2], ','), "cpu")) {
            v1Seen = true;
            consider(QuotaUpwards(Hierarchy::V1Cpu, mountPoint, GroupFolder(mountPoint, root, *v1Group)));
        }
    }
    return tightest;
}

int AffinityCpus() {
    for (int cpus = CPU_SETSIZE; cpus <= kMaxMaskCpus; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 0;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int got = sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const bool tooSmall = got != 0 && errno == EINVAL;
        CPU_FREE(set);
        if (!tooSmall) return count;
    }
    return 0;
}

int Combine(int affinity, std::optional<double> quota) {
    long cpus = affinity > 0 ? affinity : static_cast<long>(std::thread::hardware_concurrency());
    if (quota && std::isfinite(*quota) && *quota > 0)
        cpus = std::min(cpus, static_cast<long>(std::ceil(std::min(*quota, double(kMaxMaskCpus)))));
    return static_cast<int>(std::clamp(cpus, 1L, static_cast<long>(kMaxMaskCpus)));
}

}  // namespace cpus

int UsableCpus() {
    return cpus::Combine(cpus::AffinityCpus(), cpus::CgroupQuota());
}

}  // namespace skyfork::standalone
