// The _skyfork extension: the bindings and their docstrings. The package's
// __init__.py re-exports them; sequence.py builds render_sequence on them.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "effect_object.h"
#include "engine.h"
#include "py_values.h"
#include "sequence.h"
#ifdef SKYFORK_WITH_TRACKING
#include "tracking.h"
#endif
#include "skyfork/standalone/param_listing.h"

namespace py = pybind11;

namespace skyfork::python {
// self of an Effect method, taken as it comes: Initialised() checks it.
struct EffectSelf {
    // Borrowed: no reference is counted, since the arguments of the running call keep the object
    // alive. An EffectSelf must therefore not be stored beyond the call it was made for.
    py::handle object;
};
}  // namespace skyfork::python

namespace pybind11::detail {
// Loads any object, so that an uninitialised Effect reaches the check
// instead of pybind11's cast; signatures show it as the Effect it must be.
template <>
struct type_caster<skyfork::python::EffectSelf> {
    PYBIND11_TYPE_CASTER(skyfork::python::EffectSelf, const_name("Effect"));
    bool load(handle source, bool) {
        // No type test happens here, so whatever stands first in the call is accepted, even an int
        // passed to an unbound method; Initialised() then raises the TypeError in its own words.
        value.object = source;
        return true;
    }
    static handle cast(const skyfork::python::EffectSelf& self, return_value_policy, handle) {
        // pybind11 expects a new reference from cast() and releases it later; handing back the
        // borrowed handle as it is would drop one count too many.
        return self.object.inc_ref();
    }
};
}  // namespace pybind11::detail

namespace skyfork::python {
namespace {

constexpr const char* kModuleDoc = R"(Skyfork's effect for Python: lightning painted into numpy arrays.

The plug-in is loaded on first use: $SKYFORK_PLUGIN when set, else the
libskyfork.so beside this module, else the installed one.)";

constexpr const char* kEffectDoc = R"(One look of the effect: a value for every parameter, and keyframes.

Effect(values=None, *, preset=None, **keywords)

Values start at the declared defaults; then the preset file (the renderer's
JSON format) is applied, then ``values`` (a dict by display name, as
``skyfork params`` lists them, in any case), then the keywords. A keyword is
a display name in lowercase with underscores: ``lightning_type="Strike"``,
``min_forkdistance=32``, ``outer_radius=(300, 200)``.

Values take the renderer's forms: popups their item text or number from 1;
sliders a number of their range; checkboxes True/False; colours "#RRGGBB";
points an (x, y) pair of full-resolution pixels or percentages of the frame,
("45%", "5%"). A refused value raises ValueError naming the parameter and
what it accepts, an unknown name UnknownParameterError (a KeyError) with the
closest names; nothing is changed then.

Effects are plain values: copy() one to vary it. Renders from several
threads at once are safe and give the frames one thread gives.)";

constexpr const char* kRenderDoc =
    R"(Renders one frame and returns it as a (H, W, 4) straight-alpha RGBA array
of the layer's type (uint8 without a layer).

layer: the input layer, a numpy array (height, width, 4) RGBA or
    (height, width, 3) RGB, uint8 0-255, uint16 0-65535 or float32 0-1, of
    any strides; RGB is opaque. The effect paints on uint16 and float32
    rounded to 8 bits (floats clamped, NaN as 0) and its light is laid back
    at their depth: pixels it leaves alone come back bit for bit.
    None: a transparent layer of ``size``.
size: (width, height) of the transparent layer when there is no layer.
frame: the frame number keyframes are evaluated at (0 or more).
downsample: 1 to 8; the frame is ceil(W/N) x ceil(H/N), as the renderer's
    --downsample N gives it (points stay in full-resolution pixels).
out: a writable (H', W', 4) array of packed pixels of the frame's type
    to render into, returned instead of a new one.
channels: the order of the layer's channels: "rgba" or "rgb" (the default,
    numpy's, Pillow's and matplotlib's) or "bgra" or "bgr" (OpenCV's); the
    frame comes back as RGBA, or as BGRA for "bgra" and "bgr".

matte: where the bolts may go, an array of the layer's size in the layer's
    forms and channels: its alpha (or for matte_channel="luma" its luma)
    steers "Alpha Obstacle" in place of the layer's, as skyfork render
    --matte does; the bolts are still painted on the layer.
matte_channel: "alpha", "luma" or "auto" (the default: alpha where the matte
    has transparency, else luma).
motion_blur: N renders per frame averaged over half the frame interval,
    (N, shutter) for another open fraction, or "N:SHUTTER" as skyfork render
    --motion-blur takes it; keys are evaluated between frames.

Over a layer "Composite on Original" is on unless it was set (by a value or
a preset): the frame is the layer with the bolts on it, as skyfork render
--input gives it; set off, a RuntimeWarning says the layer is dropped.
Without a layer it keeps its value (off by default).

The GIL is released while the effect renders. Ctrl-C raises
KeyboardInterrupt within milliseconds: the effect is cancelled at its next
abort poll. Raises TypeError for a layer or out of another type or shape,
ValueError for a bad size, frame or downsample, HostError when the effect
fails.)";

// Goes by way of text: the library's JSON is dumped to a string and read again by Python's json
// module, which yields ordinary dicts and lists with no converter to maintain here. The list is
// built anew on each call, so a script may change what it gets.
py::list ParamsList() {
    const auto& effect = Engine::Get().effect();
    std::string text = standalone::ParamsJson(effect->params(), standalone::Relabellings(effect)).dump();
    return py::module_::import("json").attr("loads")(text);
}

std::string AboutText() {
    return Engine::Get().effect()->AboutShown();
}

// Makes the two Python exception classes and the translator that chooses between them. Both
// classes are function-local statics because the translator is a captureless lambda, yet has to
// reach them whenever a bound call throws, long after this function has returned.
void RegisterErrors(py::module_& m) {
    static py::exception<UnknownName> unknown(m, "UnknownParameterError", PyExc_KeyError);
    unknown.doc() = "A parameter name the effect does not know; the message names the closest ones.";
    // KeyError shows its argument quoted; the message reads better as it is.
    py::setattr(unknown, "__str__",
                py::cpp_function(
                    [](py::handle self) {
                        // Shows the first argument alone. An exception made without arguments
                        // reads as an empty string, where args[0] would raise IndexError.
                        py::tuple args = self.attr("args");
                        return args.empty() ? py::str("") : py::str(args[0]);
                    },
                    py::is_method(unknown)));
    static py::exception<standalone::HostError> host(m, "HostError", PyExc_RuntimeError);
    host.doc() = "The plug-in or the host failed: not loadable, or the effect refused to render.";

    // The catch clauses are tried from top to bottom, so a class derived from another one listed
    // here must stand above it, or the base's clause takes it. An exception that matches no clause
    // leaves the lambda again and goes on to the other translators, down to pybind11's own for the
    // standard exceptions.
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const UnknownName& e) {
            PyErr_SetString(unknown.ptr(), e.what());
        } catch (const standalone::ValueError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const standalone::Interrupted& e) {
            // KeyboardInterrupt does not derive from Exception, so a script's `except Exception`
            // lets this one pass, as it does a Ctrl-C in Python code.
            PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
        } catch (const standalone::HostError& e) {
            PyErr_SetString(host.ptr(), e.what());
        }
    });
}

// The EffectObject of a skyfork.Effect. One made by Effect.__new__ without
// __init__ holds no constructed object (reading it reads uninitialised
// memory, and crashed the interpreter), so it is refused; as is an object
// of another class passed to an unbound method.
EffectObject& Initialised(EffectSelf given) {
    const py::handle self = given.object;
    // Finds the entry that py::class_<EffectObject> makes in the module body, so this function
    // must not run before that: the pointer would be null, and the next line dereferences it.
    const py::detail::type_info* type = py::detail::get_type_info(typeid(EffectObject));
    // Python subclasses of Effect pass too. The test has to come before the cast below, which
    // takes the object's memory for a pybind11 instance and would misread an int or a str.
    if (!py::isinstance(self, py::handle(reinterpret_cast<PyObject*>(type->type))))
        throw py::type_error("a skyfork.Effect method needs a skyfork.Effect; got " +
                             py::str(py::type::of(self).attr("__qualname__")).cast<std::string>());
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    // The false keeps pybind11 from throwing an error of its own. A null value pointer and an
    // unbuilt holder both mean that __init__ has not completed, so both are asked before the value
    // is read.
    py::detail::value_and_holder held = instance->get_value_and_holder(type, false);
    if (!held || !held.holder_constructed())
        throw py::value_error(
            "this skyfork.Effect was never initialised (Effect.__new__ without __init__): make effects "
            "with skyfork.Effect(...)");
    return *held.value_ptr<EffectObject>();
}

// A method of EffectObject as a binding that refuses an uninitialised self.
template <typename R, typename... Args>
auto Checked(R (EffectObject::*method)(Args...) const) {
    // The lambda's first parameter is the Python self and the others repeat the method's own, so
    // pybind11 takes argument conversions and the signature from it as if the method were bound
    // directly. Stating the return type R keeps a reference a reference, where plain deduction
    // would copy.
    return [method](EffectSelf self, Args... args) -> R {
        return (Initialised(self).*method)(std::forward<Args>(args)...);
    };
}
// A pointer to a non-const method is a type of its own, so methods that change the effect need
// this second form; the two bodies must stay alike.
template <typename R, typename... Args>
auto Checked(R (EffectObject::*method)(Args...)) {
    return [method](EffectSelf self, Args... args) -> R {
        return (Initialised(self).*method)(std::forward<Args>(args)...);
    };
}

}  // namespace

// Runs at import. The functions params, about and plugin_path reach Engine::Get() when they are
// called, not while they are bound, so binding them does not load the plug-in; keyword works on
// text alone and needs no plug-in.
PYBIND11_MODULE(_skyfork, m) {
    m.doc() = kModuleDoc;
    m.attr("__version__") = SKYFORK_VERSION_TEXT;
    RegisterErrors(m);

    m.def(
        "params", &ParamsList,
        "The effect's parameters as ``skyfork params --json`` lists them: one dict per declaration\n"
        "with index, name, kind, ranges in real units, default, flags, items (popups), label (checkboxes),\n"
        "and for the second point its label under each lightning type (labels, disabledFor).");
    m.def("about", &AboutText, "The effect's about text, as ``skyfork about`` prints it.");
    m.def(
        "plugin_path", [] { return Engine::Get().effect()->path(); },
        "The file the plug-in was loaded from.");
    m.def("keyword", &KeywordOf, py::arg("name"),
          "The keyword argument that stands for a display name: keyword(\"Min. Forkdistance\") is\n"
          "\"min_forkdistance\".");

    // Except for __init__ and unpickling, which make the object, the bindings below take self as
    // EffectSelf and go through Initialised(), directly or by Checked(); binding a bare
    // &EffectObject::Method would skip that check. In the constructor `values` is positional-only,
    // so a keyword of that name lands among the parameter keywords, while `preset` is a named
    // argument and cannot stand for a parameter.
    py::class_<EffectObject>(m, "Effect", kEffectDoc)
        .def(py::init<const py::object&, const py::object&, const py::kwargs&>(),
             py::arg("values") = py::none(), py::pos_only(), py::kw_only(), py::arg("preset") = py::none())
        .def("__getitem__", Checked(&EffectObject::Get), py::arg("name"),
             "The value of a parameter by display name (any case) or label.")
        .def("__setitem__", Checked(&EffectObject::Set), py::arg("name"), py::arg("value"),
             "Sets one parameter; ValueError or UnknownParameterError leave the effect unchanged.")
        .def("update", Checked(&EffectObject::Update), py::arg("values") = py::none(), py::pos_only(),
             "Sets several parameters as one source (a dict by display name and/or keywords), as the\n"
             "renderer applies a preset: Lightning Type first, so the second point may be named by the\n"
             "label the new type gives it. All or nothing.")
        .def("values", Checked(&EffectObject::Values),
             "Every parameter's value by display name, in declaration order, in the forms the\n"
             "constructor takes back: Effect(e.values()) is e without its keys.")
        .def("reset", Checked(&EffectObject::Reset), "Back to the declared defaults, with no keys.")
        .def("key", Checked(&EffectObject::Key), py::arg("name"), py::arg("frame"), py::arg("value"),
             "Adds a keyframe, as the renderer's --key \"Name@frame=value\": sliders and points only,\n"
             "linear between keys and held before the first and after the last; a key at the same\n"
             "frame replaces the earlier one.")
        .def_property_readonly("keys", Checked(&EffectObject::Keys),
                               "The keyframes: display name -> [(frame, value), ...] sorted by frame.")
        .def("clear_keys", Checked(&EffectObject::ClearKeys), py::arg("name") = py::none(),
             "Removes the keys of one parameter, or all of them.")
        .def("crawl", Checked(&EffectObject::Crawl), py::arg("rate"), py::arg("frames"),
             py::arg("fps") = 25.0,
             "Makes the bolts crawl: \"Conductivity State\" grows by `rate` per second of video over\n"
             "`frames` (a range of step 1, or \"A-B\"), at `fps` frames per second, as two keys from its\n"
             "current value (the renderer's and the preview's crawl). About 0.05 per frame is smooth;\n"
             "1 or more per frame makes a new bolt every frame. ValueError when the state already has\n"
             "keys or the crawl would leave its range.")
        .def("load_preset", Checked(&EffectObject::LoadPreset), py::arg("path"), py::kw_only(),
             py::arg("frames") = py::none(), py::arg("fps") = 25.0,
             "Applies a preset file (the renderer's JSON format) over the current values and keys:\n"
             "its values, its keys, and its crawl laid over `frames` at `fps` as crawl() lays it (a\n"
             "preset with a crawl needs frames). All or nothing.")
        .def("save_preset", Checked(&EffectObject::SavePreset), py::arg("path"), py::kw_only(),
             py::arg("units") = py::none(), py::arg("size") = py::none(),
             "Writes every value as a preset the renderer reads (atomically: a failure leaves no file).\n"
             "units: \"pixels\" or \"percent\" for the points (default: as they are held); points held in\n"
             "the other unit need size=(width, height) to be converted. The keys are saved with them.")
        .def("preset_text", Checked(&EffectObject::PresetText), py::kw_only(), py::arg("units") = py::none(),
             py::arg("size") = py::none(), "The preset save_preset() writes, as a string.")
        .def("render", Checked(&EffectObject::Render), kRenderDoc, py::arg("layer") = py::none(),
             py::arg("size") = py::none(), py::arg("frame") = 0, py::arg("downsample") = 1,
             py::arg("out") = py::none(), py::arg("channels") = py::none(), py::kw_only(),
             py::arg("matte") = py::none(), py::arg("matte_channel") = py::none(),
             py::arg("motion_blur") = py::none())
        .def("copy", Checked(&EffectObject::Copy), "An independent copy: values and keys.")
        .def("__copy__", Checked(&EffectObject::Copy))
        .def(
            "__deepcopy__", [](EffectSelf self, const py::object&) { return Initialised(self).Copy(); },
            py::arg("memo"))
        .def("__repr__", Checked(&EffectObject::Repr))
        // Pickled as its values and keys in their Python forms, which read back
        // exactly: effects travel to worker processes (multiprocessing, Dask).
        .def(py::pickle(
            [](EffectSelf self) {
                const EffectObject& e = Initialised(self);
                return py::make_tuple(e.Values(), e.Keys());
            },
            [](const py::tuple& state) {
                if (state.size() != 2) throw py::value_error("not a pickled skyfork.Effect");
                // The state's values take the place of the constructor's `values`, with no preset
                // and no keywords. Keys are added afterwards, since the constructor has no
                // argument for them.
                EffectObject e(state[0], py::none(), py::kwargs());
                // A state of {name: [(0, a), (10, b)]} leads to two Key() calls for that name, in
                // list order. If a cast or a key fails, the exception discards the local `e`, so
                // no half-filled effect comes out.
                for (auto item : state[1].cast<py::dict>())
                    for (auto key : item.second.cast<py::list>()) {
                        py::tuple pair = key.cast<py::tuple>();
                        // Key() is called from C++ here, not through its binding, so the frame is
                        // wrapped as IntLike by hand; the key itself goes through the same method
                        // as a script's key() call.
                        e.Key(item.first.cast<std::string>(), IntLike{pair[0]}, pair[1]);
                    }
                return e;
            }));

    // pybind11 writes the type names of a signature when def() runs, and a C++ type not registered
    // by then shows under its C++ name. At this point Effect is registered for whatever gets bound
    // here.
    BindSequence(m);
#ifdef SKYFORK_WITH_TRACKING
    // Needs the same macro as the include of tracking.h at the top, which would otherwise be left
    // out.
    BindTracking(m);
#endif
}

}  // namespace skyfork::python
