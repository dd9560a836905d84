"""The figure of docs/python.md: one look of the effect at four conductivity
states, shown with matplotlib.

    python3 matplotlib_figure.py [OUT.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import skyfork  # noqa: E402


def main(out="python-figure.png"):
    effect = skyfork.Effect(lightning_type="Two-Way Strike", origin=("10%", "50%"),
                            contextual_control=("90%", "50%"), glow_color="#3250FF", forking=0.4)
    states = [0, 8, 16, 24]
    fig, axes = plt.subplots(1, len(states), figsize=(12, 2.4), facecolor="#101018")
    for ax, state in zip(axes, states):
        effect["Conductivity State"] = state
        ax.imshow(effect.render(size=(480, 270)))  # RGBA: matplotlib blends the alpha
        ax.set_title(f"Conductivity State {state}", color="white", fontsize=9)
        ax.set_axis_off()
    fig.tight_layout()
    fig.savefig(out, dpi=80, facecolor=fig.get_facecolor())
    plt.close(fig)


if __name__ == "__main__":
    main(*sys.argv[1:])
