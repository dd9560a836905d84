"""Exports a Blender motion-tracking track for ``skyfork render --track``.

Track a feature in Blender's Movie Clip Editor as usual, save the .blend
file, then run this script inside Blender:

    blender -b shot.blend --python blender_track_export.py -- \
        --clip shot.mp4 --track Hand --out hand.json
    skyfork render --input shot.mp4 --track "Origin=hand.json" --out lit.mov

--clip names the movie clip (its name in Blender, by default the clip's file
name) and may be left out when the file holds one clip; --track names the
track and may be left out when the clip has one. The markers are written as
Blender keeps them, a fraction of the frame from its bottom-left corner, with
the clip's size, and skyfork turns them into pixels from the top-left. Their
frames are the footage's own: a video's counted from 0, a sequence's by its
files' numbers, whatever the clip's start frame in the scene. A muted
(disabled) marker, and a frame without one, is a frame where the feature was
not tracked: skyfork holds the last position there and says so.
"""

import argparse
import json
import os
import re
import sys

import bpy


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="blender_track_export.py",
                                     description="Writes a motion-tracking track for skyfork render --track.")
    parser.add_argument("--clip", help="the movie clip's name in Blender (default: the only one)")
    parser.add_argument("--track", help="the track's name (default: the clip's only one)")
    parser.add_argument("--out", required=True, help="the JSON file to write")
    return parser.parse_args(argv)


def only(items, what, given, names):
    if given is not None:
        if given not in items:
            sys.exit(f"blender_track_export.py: no {what} named {given!r}; there are: {', '.join(names) or 'none'}")
        return items[given]
    if len(items) != 1:
        sys.exit(f"blender_track_export.py: give --{what}: there are {len(items)} ({', '.join(names) or 'none'})")
    return items[0]


def first_frame_number(clip):
    """The footage's number of the clip's frame 1: 0 for a video, the first
    file's number for a sequence."""
    if clip.source != "SEQUENCE":
        return 0
    digits = re.search(r"(\d+)(?=\.[^.]*$)", os.path.basename(clip.filepath))
    return int(digits.group(1)) if digits else 1


def main():
    args = arguments()
    clips = bpy.data.movieclips
    clip = only(clips, "clip", args.clip, [c.name for c in clips])
    tracks = clip.tracking.tracks
    track = only(tracks, "track", args.track, [t.name for t in tracks])
    # Blender numbers a clip's frames from 1, moved by its frame offset.
    base = first_frame_number(clip) + clip.frame_offset - 1
    markers = [{"frame": m.frame + base, "co": [m.co[0], m.co[1]], "mute": bool(m.mute)}
               for m in sorted(track.markers, key=lambda m: m.frame) if m.frame + base >= 0]
    document = {"format": "blender-markers", "version": 1, "clip": clip.name, "track": track.name,
                "width": clip.size[0], "height": clip.size[1], "markers": markers}
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump(document, out, indent=1)
        out.write("\n")
    print(f"blender_track_export.py: wrote {len(markers)} markers of {track.name!r} to {args.out}")


main()
