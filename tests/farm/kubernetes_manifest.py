"""The Indexed Job manifest of docs/farm.md, checked without a cluster: it
parses, its chunks are its completions, its CPUs are its --jobs, its output
is on its shared volume; its command, run here for indices 0 and 1 with the
volume as a folder, writes exactly those chunks' frames, byte for byte those
of one `skyfork render` of the whole range.

    python3 kubernetes_manifest.py DOCS_FARM_MD SKYFORK_CLI WORK_FOLDER
"""

import filecmp
import json
import os
import re
import shlex
import subprocess
import sys

import yaml


def check(condition, message):
    if not condition:
        print(f"FAILED: {message}", file=sys.stderr)
        sys.exit(1)


def option(words, name):
    check(words.count(name) == 1, f"the command gives {name} {words.count(name)} times, not once")
    return words[words.index(name) + 1]


def main(doc, cli, work):
    text = open(doc, encoding="utf-8").read()
    section = text[text.index("## Kubernetes"):]
    blocks = re.findall(r"```yaml\n(.*?)```", section, re.S)
    check(len(blocks) == 1, f"the Kubernetes section has {len(blocks)} yaml blocks, not one")
    job = yaml.safe_load(blocks[0])

    check(job["apiVersion"] == "batch/v1" and job["kind"] == "Job", "not a batch/v1 Job")
    spec = job["spec"]
    check(spec.get("completionMode") == "Indexed", "completionMode is not Indexed")
    completions, parallelism = spec["completions"], spec["parallelism"]
    check(isinstance(completions, int) and 1 <= parallelism <= completions,
          f"parallelism {parallelism} is not 1 to completions {completions}")
    pod = spec["template"]["spec"]
    check(pod["restartPolicy"] in ("Never", "OnFailure"), "an Indexed Job's pods restart Never or OnFailure")
    (container,) = pod["containers"]
    shell, flag, script = container["command"]
    check((shell, flag) == ("sh", "-c"), "the command is not a shell script")

    words = shlex.split(script.replace("$JOB_COMPLETION_INDEX", "INDEX"))
    check(words[:3] == ["exec", "skyfork", "render"], f"the script runs {words[:3]}")
    check(option(words, "--chunk") == f"INDEX/{completions}",
          f"--chunk {option(words, '--chunk')} is not the index of {completions} completions")
    check("--skip-existing" in words, "a restarted pod would refuse the frames it wrote: no --skip-existing")
    requests = container["resources"]["requests"]
    check(option(words, "--jobs") == str(requests["cpu"]),
          f"--jobs {option(words, '--jobs')} is not the {requests['cpu']} CPUs requested")
    out = option(words, "--out")
    mounts = {m["mountPath"]: m["name"] for m in container["volumeMounts"]}
    (mount,) = [path for path in mounts if out.startswith(path + "/")]
    volumes = {v["name"]: v for v in pod["volumes"]}
    check("persistentVolumeClaim" in volumes[mounts[mount]], "the output's volume is not a claim")

    # The volume as a folder here, with the look the command reads.
    volume = os.path.join(work, "volume")
    os.makedirs(os.path.join(volume, "frames"))
    with open(os.path.join(volume, "look.json"), "w") as f:
        json.dump({"Glow Radius": 12, "Lightning Type": "Strike", "Forking": 0.5}, f)
    bin_dir = os.path.join(work, "bin")
    os.mkdir(bin_dir)
    os.symlink(cli, os.path.join(bin_dir, "skyfork"))
    local = script.replace(mount + "/", volume + "/")
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    for index in (0, 1):
        run = subprocess.run(["sh", "-c", local], env=dict(env, JOB_COMPLETION_INDEX=str(index)),
                             capture_output=True, text=True)
        check(run.returncode == 0, f"index {index} failed: {run.stderr}")

    # One render of the whole range, as the chunks are held to.
    reference = os.path.join(work, "one")
    os.mkdir(reference)
    whole = shlex.split(local.replace("$JOB_COMPLETION_INDEX", "0"))[1:]
    chunk_at = whole.index("--chunk")
    del whole[chunk_at:chunk_at + 2]
    whole.remove("--skip-existing")
    whole[whole.index("--out") + 1] = os.path.join(reference, "f_%04d.png")
    subprocess.run(whole, env=env, check=True)

    first, last = map(int, option(words, "--frames").split("-"))
    total = last - first + 1
    expected = [f"f_{frame:04d}.png" for frame in range(first, first + 2 * total // completions)]
    frames = os.path.join(volume, "frames")
    check(sorted(os.listdir(frames)) == expected,
          f"indices 0 and 1 wrote {sorted(os.listdir(frames))[:3]}..., not {expected[0]} to {expected[-1]}")
    for name in expected:
        check(filecmp.cmp(os.path.join(frames, name), os.path.join(reference, name), shallow=False),
              f"{name} differs from the one-machine render")
    print(f"ok: the manifest's indices 0 and 1 wrote frames {expected[0]} to {expected[-1]} as one render does")


if __name__ == "__main__":
    main(*sys.argv[1:4])
