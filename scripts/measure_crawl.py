"""Frame-to-frame overlap of the bolt's core for steps of "Conductivity State"
per frame; run through scripts/measure-crawl.sh."""
import subprocess
import sys
import tempfile

import numpy as np

S = sys.argv[1]
W, H = 960, 540
def render(states, typ):
    d = tempfile.mkdtemp(dir='.')
    args = [S, 'render', '--size', f'{W}x{H}', '--set', f'Lightning Type={typ}', '--set', 'Glow Opacity=0', '-q',
            '--frames', f'0-{len(states)-1}', '--out', d + '/f_%d.png']
    for i, s in enumerate(states):
        args += ['--key', f'Conductivity State@{i}={s}']
    subprocess.run(args, check=True)
    masks = []
    for i in range(len(states)):
        raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', f'{d}/f_{i}.png', '-vf', 'alphaextract', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'], check=True, capture_output=True).stdout
        masks.append(np.frombuffer(raw, np.uint8).reshape(H, W) > 128)
    return masks
def dilate(m, r):
    out = m.copy()
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            out |= np.roll(np.roll(m, dy, 0), dx, 1)
    return out
def overlap(a, b, r=4):
    # share of b's core within r pixels of a's core, both ways
    return 0.5 * ((b & dilate(a, r)).sum() / max(1, b.sum()) + (a & dilate(b, r)).sum() / max(1, a.sum()))
deltas = [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 50.0]
print('step per frame  ', ' '.join(f'{d:5g}' for d in deltas))
for typ in sys.argv[2:]:
    row = []
    for d in deltas:
        vals = []
        for s0 in (0.0, 3.3, 11.7, 26.1):
            a, b = render([s0, s0 + d], typ)
            vals.append(overlap(a, b))
        row.append(sum(vals) / len(vals))
    print(typ.ljust(16), ' '.join(f'{v:5.2f}' for v in row), flush=True)
