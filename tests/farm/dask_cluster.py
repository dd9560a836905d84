"""skyfork.dask.render_sequence on a LocalCluster of worker processes: the
frames equal one `skyfork render` of the range byte for byte; a worker killed
while it renders is replaced, its chunk run again, and the sequence is still
complete and identical, with nothing half-written left; a second call keeps
every frame there. A file, not standard input: worker processes import it.

    python3 dask_cluster.py SKYFORK_CLI WORK_FOLDER
"""

import filecmp
import os
import signal
import subprocess
import sys
import threading
import time


def check(condition, message):
    if not condition:
        print(f"FAILED: {message}", file=sys.stderr)
        sys.exit(1)


def same_as(folder, reference):
    names = sorted(os.listdir(reference))
    check(sorted(os.listdir(folder)) == names,
          f"{folder} holds {sorted(set(os.listdir(folder)) ^ set(names))[:5]} beside or instead of the frames")
    for name in names:
        check(filecmp.cmp(os.path.join(folder, name), os.path.join(reference, name), shallow=False),
              f"{name} differs from the one-machine render")


def main(cli, work):
    import skyfork
    import skyfork.dask
    from distributed import Client, LocalCluster

    # Heavy settings, so that a chunk runs long enough to be killed midway.
    values = {"Glow Radius": 200, "Forking": 0.6, "Complexity": 10, "Fractal Type": "Spline"}
    keys = [("Conductivity State", 0, 0), ("Conductivity State", 47, 30), ("Origin", 0, (10, 4)),
            ("Origin", 47, (900, 4))]
    size, frames = (960, 540), "0-47"
    args = [cli, "render", "--size", "960x540", "--frames", frames, "-q"]
    for name, value in values.items():
        args += ["--set", f"{name}={value}"]
    for name, frame, value in keys:
        text = ",".join(map(str, value)) if isinstance(value, tuple) else str(value)
        args += ["--key", f"{name}@{frame}={text}"]
    reference = os.path.join(work, "one")
    os.mkdir(reference)
    subprocess.run(args + ["--out", os.path.join(reference, "f_%04d.png")], check=True)

    effect = skyfork.Effect(values)
    for name, frame, value in keys:
        effect.key(name, frame, value)

    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                      host="127.0.0.1") as cluster, Client(cluster) as client:
        # 1. Whole and identical, in chunks of unequal sizes.
        plain = os.path.join(work, "plain")
        os.mkdir(plain)
        seen = []
        written = skyfork.dask.render_sequence(client, effect, os.path.join(plain, "f_%04d.png"), frames,
                                               size=size, chunks=5, progress=lambda d, t: seen.append((d, t)))
        same_as(plain, reference)
        check(written == 48, f"it says it wrote {written} frames, not 48")
        check(seen and seen[-1] == (48, 48), f"progress ended at {seen[-1:]}")
        print("ok: 3 workers, 5 chunks equal the one-machine render")

        # 2. A worker killed outright while it renders a chunk.
        killed = os.path.join(work, "killed")
        os.mkdir(killed)
        out = os.path.join(killed, "f_%04d.png")
        result = {}

        def run():
            try:
                result["written"] = skyfork.dask.render_sequence(client, effect, out, frames, size=size,
                                                                 chunks=3)
            except BaseException as e:  # reported below
                result["error"] = e

        pids = client.run(os.getpid)
        runner = threading.Thread(target=run)
        runner.start()
        victim = None
        deadline = time.monotonic() + 60
        while victim is None and time.monotonic() < deadline and runner.is_alive():
            busy = [w for w, tasks in client.processing().items() if tasks]
            if len(os.listdir(killed)) >= 3 and busy:
                victim = busy[0]
                os.kill(pids[victim], signal.SIGKILL)
            time.sleep(0.02)
        runner.join(120)
        check(victim is not None, "no worker was busy to be killed: the chunks were too quick")
        check(not runner.is_alive(), "the render did not finish after a worker was killed")
        check("error" not in result, f"the render failed: {result.get('error')!r}")
        same_as(killed, reference)
        print(f"ok: worker {victim} killed midway; the sequence is complete and identical")

        # 3. Called again: everything is there, nothing is written.
        before = {n: os.stat(os.path.join(killed, n)).st_ino for n in os.listdir(killed)}
        again = skyfork.dask.render_sequence(client, effect, out, frames, size=size)
        check(again == 0, f"a second call wrote {again} frames")
        check({n: os.stat(os.path.join(killed, n)).st_ino for n in os.listdir(killed)} == before,
              "a second call replaced frames")
        print("ok: a second call keeps every frame")

        # 4. Frames cut short, emptied or left as a dangling link (a full
        # disk, another program): rendered again, the rest kept.
        names = sorted(os.listdir(killed))
        with open(os.path.join(killed, names[5]), "r+b") as f:
            f.truncate(os.path.getsize(os.path.join(killed, names[5])) // 2)
        open(os.path.join(killed, names[20]), "wb").close()
        os.unlink(os.path.join(killed, names[40]))
        os.symlink("nowhere.png", os.path.join(killed, names[40]))
        repaired = skyfork.dask.render_sequence(client, effect, out, frames, size=size)
        check(repaired == 3, f"it rendered {repaired} frames again, not the 3 unfinished ones")
        same_as(killed, reference)
        print("ok: unfinished frames are rendered again")

        # 5. Refusals, before any task is submitted.
        for bad, says in [(("f.png", frames), "no frame pattern"), ((out, range(0, 10, 2)), "step 1"),
                          ((out, "9-3"), "no range"), ((os.path.join(work, "none", "f_%d.png"), frames),
                                                       "does not exist")]:
            try:
                skyfork.dask.render_sequence(client, effect, *bad, size=size)
                check(False, f"{bad} was accepted")
            except (ValueError, FileNotFoundError) as e:
                check(says in str(e), f"{bad}: {e}")
        print("ok: bad outputs and ranges are refused")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
