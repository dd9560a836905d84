"""No leak over thousands of renders: the process's resident memory stays
flat while frames, layers, values and keys come and go."""

import numpy as np

import skyfork
from support import plate


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")


def test_memory_is_flat_over_2000_renders():
    layer = plate(128, 72)
    out = np.empty((36, 64, 4), np.uint8)
    floats = layer.astype(np.float32) / 255

    def one(i):
        effect = skyfork.Effect(lightning_type=1 + i % 4, forking=(i % 10) / 10)
        effect.key("Conductivity State", 0, 0)
        effect.key("Conductivity State", 10, 20)
        kind = i % 4
        if kind == 0:
            frame = effect.render(size=(128, 72), frame=i % 12)
        elif kind == 1:
            frame = effect.render(layer, downsample=2, out=out)
        elif kind == 2:
            frame = effect.render(floats[::-1], frame=3)
        else:
            frame = effect.render(layer[:, :, :3])
        assert frame.any()
        return effect.values()

    for i in range(300):  # allocator pools and the session pool settle
        one(i)
    before = resident_kib()
    for i in range(2000):
        one(i)
    grown = resident_kib() - before
    # one leaked frame per render would be 72 MiB, a leaked set of values 3 MiB
    assert grown < 1024, f"resident memory grew by {grown} KiB over 2000 renders"
