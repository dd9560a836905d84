"""Edits the open project in Pitivi's own window as a user would, through
the handlers Pitivi runs for the user's gestures: the effect dropped on the
clip from the Effect Library, its Lightning Type popup and Glow Radius slider
changed, keyframes switched on for Origin X and its two keyframes dragged,
the project saved and Pitivi closed. What it saw goes to the JSON file named
by SKYFORK_PITIVI_RESULT, with screenshots beside it; an error stops it there
with its traceback, and Pitivi is closed all the same."""

import json
import os
import traceback

import gi

gi.require_version("GES", "1.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gst", "1.0")
gi.require_version("Peas", "1.0")
from gi.repository import Gdk, GES, GLib, GObject, Gst, Peas  # noqa: E402

from pitivi.undo.timeline import CommitTimelineFinalizingAction  # noqa: E402
from pitivi.utils.timeline import SELECT  # noqa: E402


class SkyforkCheck(GObject.Object, Peas.Activatable):
    object = GObject.Property(type=GObject.Object)

    def do_activate(self):
        self.app = self.object.app
        self.result_path = os.environ["SKYFORK_PITIVI_RESULT"]
        self.result = {}
        self.steps = iter([self.wait_for_project, self.add_effect, self.set_values, self.keyframes,
                           self.drag_keyframes, self.scroll, self.save, self.close])
        self.step = next(self.steps)
        GLib.timeout_add(500, self.run)

    def do_deactivate(self):
        pass

    # One step at a time, each in a later turn of the main loop, so that
    # Pitivi draws and handles what the one before set off, as between a
    # user's gestures. A step returns False to be tried again.
    def run(self):
        try:
            if not self.step():
                return True
            self.step = next(self.steps)
            return True
        except StopIteration:
            return False
        except Exception:  # everything a step raises is the test's answer
            self.result["error"] = traceback.format_exc()
            self.write()
            self.app.shutdown()
            return False

    def write(self):
        with open(self.result_path, "w", encoding="UTF-8") as out:
            json.dump(self.result, out, indent=1)

    def screenshot(self, name):
        root = Gdk.get_default_root_window()
        shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        shot.savev(os.path.join(os.path.dirname(self.result_path), name), "png", [], [])

    def wait_for_project(self):
        project = self.app.project_manager.current_project
        if project is None or self.app.gui is None or not hasattr(self.app.gui, "editor"):
            return False
        layers = project.ges_timeline.get_layers()
        clips = layers[0].get_clips() if layers else []
        if not clips or not hasattr(clips[0], "ui"):
            return False
        self.clip = clips[0]
        # Room for the clip's panels in the screenshot, as a user drags the
        # window and the divider above the timeline.
        self.app.gui.resize(1600, 1000)
        self.app.gui.editor.toplevel_widget.set_position(700)
        self.app.gui.editor.timeline_ui.zoom_fit_action.activate(None)
        return True

    def add_effect(self):
        effects = self.app.effects
        self.result["listed"] = [f.get_name() for f in effects.video_effects].count("skyfork")
        info = effects.get_info("skyfork")
        self.result["human_name"] = info.human_name
        self.result["categories"] = info.categories
        # What a drop from the Effect Library on the clip runs.
        timeline = self.app.gui.editor.timeline_ui.timeline
        timeline.selection.set_selection([self.clip], SELECT)
        self.app.gui.editor.switch_context_tab(self.clip)
        pipeline = timeline.ges_timeline.get_parent()
        with self.app.action_log.started("add effect", finalizing_action=CommitTimelineFinalizingAction(pipeline),
                                         toplevel=True):
            self.effect = self.clip.ui.add_effect(info)
        return True

    def set_values(self):
        # The effect's row in the clip's Effects panel: its expander opened,
        # and the settings it shows.
        listbox = self.app.gui.editor.clipconfig.effect_expander.effects_listbox
        row = next((r for r in listbox.get_children() if r.effect == self.effect), None)
        if row is None:
            return False
        header, revealer = row.get_child().get_child().get_children()
        next(c for c in header.get_children() if hasattr(c, "set_expanded")).set_expanded(True)
        self.panel = revealer.get_child()

        widgets = {prop.name: widget for prop, widget in self.panel.properties.items()}
        self.result["controls"] = sorted(widgets)
        popup = widgets["lightning-type"]
        self.result["popup_items"] = [row[0] for row in popup.contents.get_model()]
        popup.set_widget_value(2)  # as choosing "Strike" in the popup
        widgets["glow-radius"].set_widget_value(25.0)  # as typing 25 in the slider's box
        self.result["lightning_type"] = int(self.effect.get_child_property("lightning-type")[1])
        self.result["glow_radius"] = self.effect.get_child_property("glow-radius")[1]
        return True

    def keyframes(self):
        buttons = self.panel._GstElementSettingsWidget__widgets_by_keyframe_button
        widgets = {prop.name: widget for prop, widget in self.panel.properties.items()}
        self.result["keyframe_buttons"] = sorted(
            name for name, widget in widgets.items() if widget in buttons.values())
        button = next(b for b, w in buttons.items() if w is widgets["origin-x"])
        button.clicked()  # the ◇ beside Origin X
        return True

    def drag_keyframes(self):
        binding = self.effect.get_control_binding("origin-x")
        if binding is None:
            return False
        source = binding.props.control_source
        self.result["binding"] = "direct-absolute" if binding.props.absolute else "direct"
        # The property's values the keyframes stand for, as the clip's
        # frames take them.
        def values():
            return [[v.timestamp, binding.get_value(v.timestamp)] for v in source.get_all()]
        self.result["first_keyframes"] = values()
        video = next(e for e in self.clip.get_children(False) if isinstance(e, GES.VideoSource))
        curve = video.ui.keyframe_curve
        # Where a drag of each keyframe, straight up or down, ends: a quarter
        # and half of the curve's height.
        start, end = (v.timestamp for v in source.get_all())
        curve._move_keyframe(start, start, 0.25)
        curve._move_keyframe(end, end, 0.5)
        self.result["keyframes"] = values()
        return True

    def scroll(self):
        # The clip's panel scrolled down to the popup, as a user would.
        clipconfig = self.app.gui.editor.clipconfig
        popup = {prop.name: widget for prop, widget in self.panel.properties.items()}["lightning-type"]
        shown = popup.translate_coordinates(clipconfig.get_child(), 0, 0)
        if shown:
            clipconfig.get_vadjustment().set_value(max(0, shown[1] - 200))
        return True

    def save(self):
        self.screenshot("pitivi.png")
        self.result["saved"] = self.app.project_manager.save_project()
        self.result["uri"] = self.app.project_manager.current_project.get_uri()
        return True

    def close(self):
        self.write()
        self.app.shutdown()
        return True
