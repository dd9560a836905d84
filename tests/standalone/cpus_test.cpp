// The CPUs a process may use: its affinity mask and its cgroup's CPU quota,
// read from fake cgroup trees laid out as the kernel lays them out.
#include <sched.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "skyfork/standalone/cpus.h"

namespace skyfork::standalone {
namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void MakeDirs(const std::string& path) {
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
}

// A fresh folder standing for /proc/self and the cgroup mounts.
class FakeCgroups : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sf.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    // Writes `text` at `relative` under the fake root (folders made).
    void File(const std::string& relative, const std::string& text) {
        const std::string path = root_ + "/" + relative;
        MakeDirs(path.substr(0, path.find_last_of('/')));
        Write(path, text);
    }
    cpus::CgroupFiles Files() const { return {root_ + "/cgroup", root_ + "/mountinfo"}; }
    // A mountinfo line for a mount at `point` (under the fake root) of group `mountRoot`.
    std::string Mount(const std::string& point, const std::string& type, const std::string& options,
                      const std::string& mountRoot = "/") const {
        return "36 27 0:32 " + mountRoot + " " + root_ + point + " rw,nosuid - " + type + " " + type + " " +
               options + "\n";
    }

    std::string root_;
};

TEST_F(FakeCgroups, V2TightestQuotaFromTheGroupUpToTheRoot) {
    File("cgroup", "0::/kubepods/pod1/box\n");
    File("mountinfo",
         "22 1 0:2 / / rw - ext4 /dev/vda rw\n" + Mount("/sys/fs/cgroup", "cgroup2", "rw,nsdelegate"));
    File("sys/fs/cgroup/kubepods/cpu.max", "400000 100000\n");
    File("sys/fs/cgroup/kubepods/pod1/cpu.max", "150000 100000\n");
    File("sys/fs/cgroup/kubepods/pod1/box/cpu.max", "max 100000\n");
    std::optional<double> quota = cpus::CgroupQuota(Files());
    ASSERT_TRUE(quota.has_value()) << "the pod's 1.5 CPUs apply to the box inside it";
    EXPECT_DOUBLE_EQ(*quota, 1.5);
    // A group below with a tighter quota of its own wins.
    File("sys/fs/cgroup/kubepods/pod1/box/cpu.max", "50000 100000\n");
    EXPECT_DOUBLE_EQ(cpus::CgroupQuota(Files()).value_or(-1), 0.5);
}

TEST_F(FakeCgroups, V1CpuHierarchyBesideOthers) {
    File("cgroup", "4:memory:/docker/abc\n3:cpu,cpuacct:/docker/abc\n0::/\n");
    File("mountinfo", Mount("/sys/fs/cgroup/memory", "cgroup", "rw,memory") +
                          Mount("/sys/fs/cgroup/cpu,cpuacct", "cgroup", "rw,cpu,cpuacct") +
                          Mount("/sys/fs/cgroup/unified", "cgroup2", "rw"));
    // The memory hierarchy has files of the same names: they must not count.
    File("sys/fs/cgroup/memory/docker/abc/cpu.cfs_quota_us", "10000\n");
    File("sys/fs/cgroup/memory/docker/abc/cpu.cfs_period_us", "100000\n");
    File("sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "300000\n");
    File("sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n");
    File("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    File("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    EXPECT_DOUBLE_EQ(cpus::CgroupQuota(Files()).value_or(-1), 3.0);
    // Hybrid machines: a v2 quota counts as well, and the tighter one wins.
    File("sys/fs/cgroup/unified/cpu.max", "200000 100000\n");
    EXPECT_DOUBLE_EQ(cpus::CgroupQuota(Files()).value_or(-1), 2.0);
}

TEST_F(FakeCgroups, AContainersOwnGroupMountedAsItsRoot) {
    // Without a cgroup namespace the container's mount root is its group,
    // named from the top in /proc/self/cgroup.
    File("cgroup", "0::/system.slice/box.scope\n");
    File("mountinfo", Mount("/sys/fs/cgroup", "cgroup2", "rw", "/system.slice/box.scope"));
    File("sys/fs/cgroup/cpu.max", "250000 100000\n");
    EXPECT_DOUBLE_EQ(cpus::CgroupQuota(Files()).value_or(-1), 2.5);
    // Inside a namespace the group is "/" and the mount root is "/" too.
    File("cgroup", "0::/\n");
    File("mountinfo", Mount("/sys/fs/cgroup", "cgroup2", "rw"));
    EXPECT_DOUBLE_EQ(cpus::CgroupQuota(Files()).value_or(-1), 2.5);
}

TEST_F(FakeCgroups, MountPointsWithEscapedSpaces) {
    File("cgroup", "0::/a\n");
    File("mountinfo", "36 27 0:32 / " + root_ + "/cg\\040root rw - cgroup2 cgroup2 rw\n");
    File("cg root/a/cpu.max", "100000 50000\n");
    EXPECT_DOUBLE_EQ(cpus::CgroupQuota(Files()).value_or(-1), 2.0);
}

TEST_F(FakeCgroups, NoQuotaWhereNoneIsSetOrTheFilesAreNotUnderstood) {
    struct Case {
        const char* what;
        const char* cpuMax;
    };
    const Case cases[] = {
        {"unlimited", "max 100000\n"},
        {"empty", ""},
        {"one word", "150000\n"},
        {"zero period", "150000 0\n"},
        {"negative quota", "-5 100000\n"},
        {"not a number", "lots 100000\n"},
        {"trailing text", "150000 100000 x\n"},
        {"out of range", "99999999999999999999999 100000\n"},
    };
    File("cgroup", "0::/g\n");
    File("mountinfo", Mount("/cg", "cgroup2", "rw"));
    for (const Case& c : cases) {
        File("cg/g/cpu.max", c.cpuMax);
        EXPECT_FALSE(cpus::CgroupQuota(Files()).has_value()) << c.what;
    }
    ::remove((root_ + "/cg/g/cpu.max").c_str());
    EXPECT_FALSE(cpus::CgroupQuota(Files()).has_value()) << "no cpu.max at all (the controller is off)";

    // A v1 group without the cpu controller, or no cgroup files at all.
    File("cgroup", "4:memory:/x\n");
    File("mountinfo", Mount("/cg", "cgroup", "rw,memory"));
    File("cg/x/cpu.cfs_quota_us", "10000\n");
    File("cg/x/cpu.cfs_period_us", "100000\n");
    EXPECT_FALSE(cpus::CgroupQuota(Files()).has_value());
    EXPECT_FALSE(cpus::CgroupQuota({root_ + "/none", root_ + "/mountinfo"}).has_value());
    // A group path that climbs out of its mount is not followed.
    File("cgroup", "0::/../../etc\n");
    File("mountinfo", Mount("/cg", "cgroup2", "rw"));
    File("cg/cpu.max", "max 100000\n");
    EXPECT_FALSE(cpus::CgroupQuota(Files()).has_value());
}

TEST(UsableCpus, QuotaBoundsTheAffinityRoundingUp) {
    struct Case {
        int affinity;
        std::optional<double> quota;
        int expected;
    };
    const Case cases[] = {
        {8, std::nullopt, 8}, {8, 1.5, 2}, {8, 0.01, 1},  {8, 20.0, 8},
        {3, 2.0, 2},          {1, 4.0, 1}, {8, 1e300, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cpus::Combine(c.affinity, c.quota), c.expected)
            << c.affinity << " CPUs, quota " << c.quota.value_or(-1);
    // An unreadable mask falls back on the machine's count, still bounded.
    EXPECT_GE(cpus::Combine(0, std::nullopt), 1);
    EXPECT_EQ(cpus::Combine(0, 1.0), 1);
}

// Runs body with the calling thread restricted to `count` of its CPUs, as
// `taskset` starts a process; false when it has fewer.
bool WithCpus(int count, const std::function<void()>& body) {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < count) return false;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    if (sched_setaffinity(0, sizeof some, &some) != 0) return false;
    body();
    sched_setaffinity(0, sizeof all, &all);
    return true;
}

TEST(UsableCpus, FollowsTheAffinityMask) {
    const int all = cpus::AffinityCpus();
    ASSERT_GE(all, 1);
    EXPECT_LE(UsableCpus(), all);
    if (!WithCpus(1, [] {
            EXPECT_EQ(cpus::AffinityCpus(), 1);
            EXPECT_EQ(UsableCpus(), 1);
        }))
        GTEST_SKIP() << "cannot set this thread's affinity here";
    if (all >= 2)
        WithCpus(2, [] {
            EXPECT_EQ(cpus::AffinityCpus(), 2);
            EXPECT_LE(UsableCpus(), 2);
        });
    EXPECT_EQ(cpus::AffinityCpus(), all) << "the mask is restored";
}

}  // namespace
}  // namespace skyfork::standalone
