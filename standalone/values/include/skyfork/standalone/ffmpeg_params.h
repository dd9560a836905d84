// ffmpeg's frei0r filter takes a plug-in's parameters by position, in one
// text after the plug-in's name, "|" between them:
//   -vf "frei0r=skyfork:PRESET|CRAWL|Strike|0.25/0.1|..."
// The forms each position takes there, read by the frei0r adapter when ffmpeg
// hosts it and written by `skyfork params --frei0r` for a look. Pure; safe on
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skyfork/standalone/frei0r_params.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone::frei0r {

// One position read as a value of its parameter's frei0r type: number
// (doubles and bools), color, position or text, as the type has it.
struct FreiValue {
    double number = 0;
    Color color;
    Position position;
    std::string text;
};

// A colour ffmpeg knows by name ("red", "DarkOrange@0.5"), or nullopt.
using ColourByName = std::function<std::optional<Color>(std::string_view)>;

// Reads one position's text for p. An empty text (or only white space) is
// nullopt: the position keeps its default. The forms are ffmpeg 5.1's own:
// bool "y" or "n"; double a decimal number; colour "r/g/b" (each 0 to 1),
// "#RRGGBB" or "0xRRGGBB" (an "@alpha" or alpha byte is dropped: the effect's
// colours are opaque), else a name byName knows; position "x/y", fractions of
// the frame; a string as it is. Throws ValueError naming p and its forms.
std::optional<FreiValue> ParseFfmpegText(const FreiParam& p, std::string_view text,
                                         const ColourByName& byName = {});

// The text of p's position for values in those forms ("y", "0.25/0.1",
// "#FF3050", numbers as the shortest text that reads back the same). Points
// given in pixels become fractions of a width x height frame; ValueError when
// a size is needed and not given (0).
std::string FfmpegText(const ValueSet& values, const FreiParam& p, int32_t width, int32_t height);

// The argument of -vf that gives the filter `values`: "frei0r=skyfork:" and
// the positions, each left empty where values gives the effect the same word
// as `base` (what the filter holds before its positions: its own starting
// values `defaults`, with the preset applied), the empty ones at the end left
// out. presetPath, when not empty, fills the preset position. A value that
// differs from the preset's but equals the filter's default cannot be said by
// position (the filter then keeps the preset's): refused with a ValueError.
// Each position is escaped for the three readings ffmpeg gives a filter graph
// (the graph's "[],;", the filter's options' ":" and "=", the list's "|").
std::string FfmpegFilterArgument(const std::vector<FreiParam>& table, const ValueSet& values,
                                 const ValueSet& defaults, const ValueSet& base,
                                 const std::string& presetPath, int32_t width, int32_t height);

// text escaped with backslashes for ffmpeg's av_get_token stopping at any of
// `stops`: those, the backslash, the quote, and white space at either end.
std::string FfmpegEscape(std::string_view text, std::string_view stops);

}  // namespace skyfork::standalone::frei0r
