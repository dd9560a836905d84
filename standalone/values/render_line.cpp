/*
 * Turns a page's values and keys into the command line that renders the same look. TextsOfLook
 * writes the values, keys, frame range and rate as option texts, RenderArguments lays them out as
 * separate words after the global options, and ShellLine joins a program and such words into one
 * line through ShellQuote. The words from RenderArguments carry no quoting, so quote them once,
 * when the shell line is made.
 */
#include "skyfork/standalone/render_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace skyfork::standalone {

LookTexts TextsOfLook(const PageModel& model, const RenderInput& input, const PageValues& values,
                      const std::vector<PageKey>& keys, int first, int last) {
    LookTexts texts;
    // The renderer starts from the declared defaults or, over a plate, from
    // the page's: a value equal to both goes without saying.
    const PageValues starting = model.Defaults(), declared = model.DeclaredDefaults();
    for (const auto& [index, text] : values) {
        auto s = starting.find(index), d = declared.find(index);
        // Left out only when it equals both defaults: with a starting default of 50 and a declared
        // one of 20, both 50 and 20 are written. An index missing from either map is written too.
        if (s != starting.end() && s->second == text && d != declared.end() && d->second == text) continue;
        // Display names are the declared ones, the second point's included,
        // so they hold whatever the lightning type.
        const ParamInfo& p = model.Param(index);
        texts.sets.push_back((p.name.empty() ? p.displayName : p.name) + "=" + text);
    }
    for (const PageKey& key : keys)
        texts.keys.push_back(model.KeyText(key));
    texts.frames = first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
    // For a single frame fps keeps what LookTexts starts with, and RenderArguments leaves out
    // --fps when that is 0.
    if (first != last) texts.fps = input.fps;
    return texts;
}

std::vector<std::string> RenderArguments(const PageModel& model, const RenderInput& input,
                                         const PageValues& values, const std::vector<PageKey>& keys,
                                         int first, int last, const std::string& out) {
    std::vector<std::string> args = input.global;
    args.push_back("render");
    // The frame size is given only when there is no input to take it from.
    if (input.input.empty())
        args.insert(args.end(), {"--size", input.size});
    else
        args.insert(args.end(), {"--input", input.input});
    const std::pair<const char*, const std::string*> footage[] = {{"--matte", &input.matte},
                                                                  {"--matte-channel", &input.matteChannel},
                                                                  {"--motion-blur", &input.motionBlur}};
    for (const auto& [option, value] : footage)
        if (!value->empty()) args.insert(args.end(), {option, *value});
    const LookTexts texts = TextsOfLook(model, input, values, keys, first, last);
    for (const std::string& set : texts.sets)
        args.insert(args.end(), {"--set", set});
    for (const std::string& key : texts.keys)
        args.insert(args.end(), {"--key", key});
    args.insert(args.end(), {"--frames", texts.frames});
    if (texts.fps != 0) args.insert(args.end(), {"--fps", FormatReal(texts.fps)});
    args.insert(args.end(), {"--out", out});
    return args;
}

std::string ShellQuote(const std::string& word) {
    // An empty word is not plain, so it becomes '' instead of vanishing from the line. The cast
    // matters because isalnum is undefined for negative chars.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new quote opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ShellLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = ShellQuote(program);
    for (const std::string& a : args)
        line += " " + ShellQuote(a);
    return line;
}

}  // namespace skyfork::standalone
