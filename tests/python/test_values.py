"""Values: the renderer's names, forms, range checks and messages, as Python
users meet them (ValueError, UnknownParameterError, TypeError)."""

import json
import os
import subprocess
import sys

import pytest

import skyfork


def test_params_are_the_renderers_declarations(cli):
    listed = json.loads(subprocess.run([str(cli), "params", "--json"], check=True, capture_output=True,
                                       text=True).stdout)
    assert skyfork.params() == listed


def test_about_is_the_renderers(cli):
    printed = subprocess.run([str(cli), "about"], check=True, capture_output=True, text=True).stdout
    assert skyfork.about().strip() == printed.strip()


# how a value is given, the parameter, and what reading it back gives
ACCEPTED = [
    ({"Lightning Type": "two-way strike"}, "Lightning Type", "Two-Way Strike"),
    ({"Lightning Type": 2}, "lightning type", "Strike"),
    ({"Core Opacity": 80}, "Core Opacity", 80.0),
    ({"Complexity": 3}, "COMPLEXITY", 3),
    ({"Composite on Original": True}, "Composite on Original", True),
    ({"Decay Main Core": "on"}, "Decay Main Core", True),
    ({"Glow Color": "#3250ff"}, "Glow Color", "#3250FF"),
    ({"Origin": (960, 40)}, "Origin", (960.0, 40.0)),
    ({"Origin": ["45%", "5%"]}, "Origin", ("45%", "5%")),
    ({"Origin": "12.5,7"}, "Origin", (12.5, 7.0)),
    ({"Lightning Type": "Omni", "Outer Radius": (300, 200)}, "Contextual Control", (300.0, 200.0)),
    ({"Outer Radius": (300, 200), "Lightning Type": "Omni"}, "Outer Radius", (300.0, 200.0)),
]


# points as any sequence of two numbers, as numpy and the standard library hold them
import array  # noqa: E402
import collections  # noqa: E402

import numpy as np  # noqa: E402

ACCEPTED += [
    ({"Origin": np.array([960, 40])}, "Origin", (960.0, 40.0)),
    ({"Origin": np.array([960.5, 40.25], np.float32)}, "Origin", (960.5, 40.25)),
    ({"Origin": np.array([960, 40])[::-1]}, "Origin", (40.0, 960.0)),
    ({"Origin": array.array("d", [12.5, 7])}, "Origin", (12.5, 7.0)),
    ({"Origin": collections.deque([3, 4])}, "Origin", (3.0, 4.0)),
    ({"Origin": (np.int64(5), np.float64(6.5))}, "Origin", (5.0, 6.5)),
    ({"Core Opacity": np.float32(62.5)}, "Core Opacity", 62.5),
    ({"Core Opacity": np.array(62.5)}, "Core Opacity", 62.5),
    ({"Composite on Original": np.bool_(True)}, "Composite on Original", True),
]


@pytest.mark.parametrize("given, name, shown", ACCEPTED, ids=[repr(c[0]) for c in ACCEPTED])
def test_values_in_the_renderers_forms(given, name, shown):
    effect = skyfork.Effect(given)
    assert effect[name] == shown
    again = skyfork.Effect(effect.values())
    assert again.values() == effect.values()


def test_keywords_stand_for_display_names():
    assert skyfork.keyword("Min. Forkdistance") == "min_forkdistance"
    effect = skyfork.Effect(min_forkdistance=32, main_core_collision_only=True, lightning_type="Omni",
                            outer_radius=(10, 20))
    assert effect["Min. Forkdistance"] == 32
    assert effect["Main Core Collision Only"] is True
    assert effect["Contextual Control"] == (10.0, 20.0)


# the values given, the exception, and what its message must name
REFUSED = [
    ({"Forking": 2}, ValueError, ["Forking", "0", "1"]),
    ({"Core Radius": -1}, ValueError, ["Core Radius", "40"]),
    ({"Complexity": 2.5}, ValueError, ["Complexity"]),
    ({"Lightning Type": "Lightening"}, ValueError, ["Lightning Type", "Strike"]),
    ({"Lightning Type": 10}, ValueError, ["Lightning Type", "9"]),
    ({"Glow Color": "blue"}, ValueError, ["Glow Color", "#"]),
    ({"Origin": (1, 2, 3)}, TypeError, ["Origin", "tuple"]),
    ({"Composite on Original": "maybe"}, ValueError, ["Composite on Original"]),
    ({"Forking": {"value": 1}}, TypeError, ["Forking", "dict"]),
    ({"Forking": None}, TypeError, ["Forking", "NoneType"]),
    ({"Forkin": 0.5}, skyfork.UnknownParameterError, ["Forking"]),
    ({"Glow Colour": "#FFFFFF"}, KeyError, ["Glow Color"]),
    # integers past C's: out of range like any other, never "Unable to cast"
    ({"Glow Radius": 10**30}, ValueError, ["Glow Radius", "400"]),
    ({"Complexity": -2**64}, ValueError, ["Complexity"]),
    ({"Forking": 10**400}, ValueError, ["Forking", "0", "1"]),
    ({"Origin": (2**63, 5)}, ValueError, ["Origin"]),
    # True and False are a checkbox's, never the text "on" for a slider
    ({"Forking": True}, TypeError, ["Forking", "fixed", "a number", "checkboxes"]),
    ({"Origin": False}, TypeError, ["Origin", "(x, y) pair", "checkboxes"]),
    ({"Lightning Type": True}, TypeError, ["Lightning Type", "item", "checkboxes"]),
    ({"Origin": np.array([1, 2, 3])}, TypeError, ["Origin", "ndarray"]),
    ({"Origin": np.array([[1, 2]])}, TypeError, ["Origin", "ndarray"]),
    ({"Origin": "12"}, ValueError, ["Origin"]),
]


@pytest.mark.parametrize("given, error, named", REFUSED, ids=[repr(c[0])[:60] for c in REFUSED])
def test_refusals_say_what_and_how(given, error, named):
    effect = skyfork.Effect(forking=0.5)
    before = effect.values()
    with pytest.raises(error) as raised:
        effect.update(given)
    message = str(raised.value)
    for word in named:
        assert word in message, f"{message!r} does not name {word!r}"
    assert "\n" not in message
    assert effect.values() == before, "a refused update changed the effect"
    with pytest.raises(error):
        skyfork.Effect(given)


def test_an_unknown_name_is_a_key_error_that_reads_plainly():
    effect = skyfork.Effect()
    with pytest.raises(KeyError) as raised:
        effect["Core Opacityy"]
    assert isinstance(raised.value, skyfork.UnknownParameterError)
    assert str(raised.value).startswith(raised.value.args[0][:10]) and '\\"' not in str(raised.value)
    assert "Core Opacity" in str(raised.value)


def test_keys_are_checked_and_listed():
    effect = skyfork.Effect()
    effect.key("Conductivity State", 10, 5)
    effect.key("Conductivity State", 0, 1)
    effect.key("Origin", 4, (10, 20))
    assert effect.keys == {"Conductivity State": [(0, 1.0), (10, 5.0)], "Origin": [(4, (10.0, 20.0))]}
    with pytest.raises(ValueError, match="Lightning Type"):
        effect.key("Lightning Type", 3, "Strike")  # popups hold, they do not move
    with pytest.raises(ValueError, match="Forking"):
        effect.key("Forking", 3, 7)
    with pytest.raises(ValueError, match="frame"):
        effect.key("Forking", -1, 0.5)
    with pytest.raises(ValueError, match="frame must be 0 or more"):
        effect.key("Forking", 2**70, 0.5)
    with pytest.raises(KeyError):
        effect.key("Forkng", 3, 0.5)
    effect.clear_keys("Origin")
    assert list(effect.keys) == ["Conductivity State"]


def test_effects_are_values():
    a = skyfork.Effect(lightning_type="Strike")
    a.key("Forking", 0, 0.1)
    b = a.copy()
    b["Lightning Type"] = "Omni"
    b.clear_keys()
    assert a["Lightning Type"] == "Strike" and a.keys
    assert "Strike" in repr(a)
    a.reset()
    assert a.values() == skyfork.Effect().values() and not a.keys


def test_effects_pickle_with_their_keys():
    import pickle

    effect = skyfork.Effect(lightning_type="Omni", outer_radius=("30%", "40%"), glow_color="#102030",
                            forking=0.1 + 0.2)
    effect.key("Origin", 0, (5.25, 6))
    effect.key("Origin", 8, (50.5, 31))
    effect.key("Conductivity State", 3, 1 / 3)
    again = pickle.loads(pickle.dumps(effect))
    assert again.values() == effect.values() and again.keys == effect.keys
    for frame in (0, 4, 8):
        assert (again.render(size=(64, 48), frame=frame) == effect.render(size=(64, 48), frame=frame)).all()


# (what is called on an Effect that __new__ made without __init__, by name)
UNINITIALISED_CALLS = [
    "e.values()", "repr(e)", "e['Forking']", "e.__setitem__('Forking', 0.5)", "e.update(forking=0.5)",
    "e.reset()", "e.key('Forking', 1, 0.5)", "e.keys", "e.clear_keys()", "e.crawl(1.0, '0-9')",
    "e.preset_text()", "e.render(size=(8, 8))", "e.copy()", "copy.copy(e)", "copy.deepcopy(e)",
    "pickle.dumps(e)", "e.load_preset('none.json')", "e.save_preset('none.json')",
]


def test_every_method_of_an_uninitialised_effect_raises(tmp_path):
    # In a child interpreter: a crash would take the test run with it.
    script = "\n".join([
        "import copy, pickle, skyfork",
        "e = skyfork.Effect.__new__(skyfork.Effect)",
        f"for call in {UNINITIALISED_CALLS!r}:",
        "    try:",
        "        eval(call)",
        "        print(call, 'returned')",
        "    except ValueError as error:",
        "        print(call, 'ValueError', error)",
        "try:",
        "    skyfork.Effect.values(5)",
        "except TypeError as error:",
        "    print('unbound TypeError', error)",
        "print(skyfork.Effect(forking=0.25)['Forking'])",  # a made one still works
    ])
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(skyfork.__file__)))
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=tmp_path,
                         env=env, timeout=120)
    assert run.returncode == 0, f"the interpreter died ({run.returncode}): {run.stderr[-2000:]}"
    lines = run.stdout.splitlines()
    for call in UNINITIALISED_CALLS:
        said = next((line for line in lines if line.startswith(call + " ")), "")
        assert said == f"{call} ValueError " + (
            "this skyfork.Effect was never initialised (Effect.__new__ without __init__): make effects "
            "with skyfork.Effect(...)"), said or f"{call}: nothing printed"
    assert "unbound TypeError a skyfork.Effect method needs a skyfork.Effect; got int" in lines
    assert lines[-1] == "0.25"
    assert not list(tmp_path.iterdir()), "a method of an uninitialised effect wrote a file"


def test_a_path_with_a_nul_byte_is_refused_as_open_refuses_it(tmp_path):
    (tmp_path / "a").write_text('{"Forking": 0.9}')  # what the path would be cut to
    for call in (lambda: skyfork.Effect(preset=str(tmp_path / "a") + "\0/../x"),
                 lambda: skyfork.Effect().load_preset(str(tmp_path / "a") + "\0"),
                 lambda: skyfork.Effect().save_preset(str(tmp_path / "b") + "\0.json"),
                 lambda: skyfork.render_sequence(skyfork.Effect(), str(tmp_path / "f_%d") + "\0.png", 0,
                                                 size=(8, 8))):
        with pytest.raises(ValueError, match="embedded null byte"):
            call()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a"]
