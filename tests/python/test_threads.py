"""Renders on several threads at once: the GIL is released while the effect
works, and every thread gets the frame one thread alone gets."""

import concurrent.futures
import multiprocessing
import textwrap

import numpy as np
import pytest

import skyfork
from support import plate, run_python

LOOKS = [
    dict(),
    dict(lightning_type="Strike", composite_on_original=True),
    dict(lightning_type="Omni", forking=0.9, complexity=9),
    dict(lightning_type="Two-Way Strike", alpha_obstacle=-50, turbulence=3),
]


def test_threads_give_the_frames_of_one_thread():
    layer = plate(200, 120)
    effects = [skyfork.Effect(**look) for look in LOOKS]
    for e in effects:
        e.key("Conductivity State", 0, 0)
        e.key("Conductivity State", 9, 30)
    jobs = [(e, frame, ds) for e in effects for frame in (0, 4, 9) for ds in (1, 2)]
    alone = [e.render(layer, frame=frame, downsample=ds) for e, frame, ds in jobs]
    shared = effects[1]
    shared_alone = shared.render(layer, frame=4)
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        together = list(pool.map(lambda job: job[0].render(layer, frame=job[1], downsample=job[2]), jobs * 3))
        # one Effect object rendered by many threads at once
        same = list(pool.map(lambda _: shared.render(layer, frame=4), range(24)))
    for i, frame in enumerate(together):
        np.testing.assert_array_equal(frame, alone[i % len(jobs)], err_msg=f"job {i % len(jobs)}")
    for frame in same:
        np.testing.assert_array_equal(frame, shared_alone)


def test_the_gil_is_released_while_the_effect_renders(slow_plugin):
    """With a plug-in whose renders take a second, the main thread keeps
    running Python while another thread renders."""
    code = textwrap.dedent("""
        import threading, time, skyfork
        effect = skyfork.Effect()
        worker = threading.Thread(target=lambda: effect.render(size=(32, 32)))
        worker.start()
        ticks = 0
        while worker.is_alive():
            ticks += 1
            time.sleep(0.005)
        print(ticks)
    """)
    done = run_python(code, env={"SKYFORK_PLUGIN": str(slow_plugin), "SKYFORK_SLOW_SECONDS": "1"})
    assert done.returncode == 0, done.stderr
    # a held GIL lets the main thread wake once or twice in that second
    assert int(done.stdout) > 50, done.stdout


def render_in_worker(effect, frame):
    return effect.render(size=(96, 64), frame=frame)


@pytest.mark.parametrize("start", ["fork", "spawn"])
def test_worker_processes_give_the_same_frames(start):
    """Effects pickle into worker processes; a forked child, which has none
    of its parent's threads, renders too (after the parent has rendered)."""
    effect = skyfork.Effect(**LOOKS[2])
    effect.crawl(2, range(0, 10))
    expected = [effect.render(size=(96, 64), frame=f) for f in range(0, 10, 3)]
    with multiprocessing.get_context(start).Pool(2) as pool:
        # a child stuck waiting for a thread it does not have fails here
        frames = pool.starmap_async(render_in_worker, [(effect, f) for f in range(0, 10, 3)],
                                    chunksize=1).get(timeout=60)
    for got, want in zip(frames, expected):
        np.testing.assert_array_equal(got, want)
