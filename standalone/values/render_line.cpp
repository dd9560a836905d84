#include "skyfork/standalone/render_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace skyfork::standalone {

std::vector<std::string> RenderArguments(const PageModel& model, const RenderInput& input,
                                         const PageValues& values, const std::vector<PageKey>& keys,
                                         int first, int last, const std::string& out) {
    std::vector<std::string> args = input.global;
    args.push_back("render");
    args.insert(args.end(), input.input.begin(), input.input.end());
    args.insert(args.end(), input.footage.begin(), input.footage.end());
    // The renderer starts from the declared defaults or, over a plate, from
    // the page's: a value equal to both goes without saying.
    const PageValues starting = model.Defaults(), declared = model.DeclaredDefaults();
    for (const auto& [index, text] : values) {
        auto s = starting.find(index), d = declared.find(index);
        if (s != starting.end() && s->second == text && d != declared.end() && d->second == text) continue;
        // Display names are the declared ones, the second point's included,
        // so they hold whatever the lightning type.
        args.push_back("--set");
        const ParamInfo& p = model.Param(index);
        args.push_back((p.name.empty() ? p.displayName : p.name) + "=" + text);
    }
    for (const PageKey& key : keys) {
        args.push_back("--key");
        args.push_back(model.KeyText(key));
    }
    args.push_back("--frames");
    args.push_back(first == last ? std::to_string(first)
                                 : std::to_string(first) + "-" + std::to_string(last));
    if (first != last) {
        args.push_back("--fps");
        args.push_back(FormatReal(input.fps));
    }
    args.push_back("--out");
    args.push_back(out);
    return args;
}

std::string ShellQuote(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) {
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
