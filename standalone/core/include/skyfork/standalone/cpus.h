// How many CPUs this process may keep busy: where every default number of
// threads and jobs comes from. A machine's count is wrong under `taskset`, a
// container's cpuset or a cgroup's CPU quota (Docker --cpus, Kubernetes
// limits, systemd CPUQuota), where starting one thread per core of the
// machine only adds switching and throttling.
#pragma once

#include <optional>
#include <string>

namespace skyfork::standalone {

// The CPUs of the calling thread's affinity mask (sched_getaffinity), fewer
// when the CPU quota of its cgroup or of any group above it allows less
// (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us; a
// fractional quota rounds up, so 1.5 CPUs' worth keeps two threads busy);
// at least 1. Read afresh at each call: cheap, and a process may be moved.
int UsableCpus();

// The parts of UsableCpus, for tests and for callers with their own files.
namespace cpus {

// Where a process's cgroup is described: its /proc/<pid>/cgroup and
// /proc/<pid>/mountinfo.
struct CgroupFiles {
    std::string cgroup = "/proc/self/cgroup";
    std::string mountinfo = "/proc/self/mountinfo";
};

// The CPUs' worth of time the tightest quota on the way from the process's
// cgroup up to its hierarchy's root allows (quota / period), or nothing when
// no quota applies or the files cannot be read.
std::optional<double> CgroupQuota(const CgroupFiles& files = {});

// The CPUs of the calling thread's affinity mask; 0 when it cannot be read.
int AffinityCpus();

// affinity (0: unknown) bounded by quota, at least 1.
int Combine(int affinity, std::optional<double> quota);

}  // namespace cpus
}  // namespace skyfork::standalone
