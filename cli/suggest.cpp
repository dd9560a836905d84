/*
 * Walks the command line by itself, without running the parser, to find the first word the app
 * does not know and phrase a suggestion for it. The walk has two stages: options before the
 * subcommand are checked against the app alone, those after it against the subcommand and the app.
 * Both stages must step over option values, or a value would be mistaken for a command or an
 * option.
 */
#include "suggest.h"

#include <vector>

#include "skyfork/standalone/text.h"

namespace skyfork::cli {
namespace {

std::string Hint(const std::string& closest) {
    return closest.empty() ? "" : "; did you mean \"" + closest + "\"?";
}

// The long names of an app's options, with their dashes ("--out").
std::vector<std::string> LongNames(const CLI::App& app) {
    // Short names are left out, so a mistyped word is only ever compared with long ones.
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

// True when the option takes a value in the next word (not a flag, no "=").
bool TakesValue(const CLI::App& app, const std::string& word) {
    // "--out=x" carries its value in the same word, so the next word must not be skipped.
    if (word.find('=') != std::string::npos) return false;
    for (const CLI::Option* option : app.get_options())
        if (option->check_name(word)) return option->get_type_size() != 0 && option->get_expected_min() > 0;
    return false;
}

bool Known(const CLI::App& app, const std::string& word) {
    // Without "=", find gives npos and substr keeps the whole word.
    const std::string name = word.substr(0, word.find('='));
    for (const CLI::Option* option : app.get_options())
        if (option->check_name(name)) return true;
    return false;
}

}  // namespace

std::string DescribeUnknownWord(CLI::App& app, int argc, const char* const* argv) {
    int i = 1;
    // Options of the command itself come before the subcommand.
    while (i < argc && argv[i][0] == '-') {
        const std::string word = argv[i];
        if (!Known(app, word)) {
            return "unknown option " + word.substr(0, word.find('=')) +
                   Hint(standalone::ClosestMatch(word.substr(0, word.find('=')), LongNames(app)));
        }
        // An option at argv[1] that takes a value moves i from 1 to 3; a flag moves it to 2.
        i += TakesValue(app, word) ? 2 : 1;
    }
    if (i >= argc) return {};
    const std::string command = argv[i];
    CLI::App* sub = nullptr;
    std::vector<std::string> commands;
    // CLI11 returns only the subcommands already parsed when no filter is passed; a filter that
    // accepts everything lists all that are defined.
    for (CLI::App* candidate : app.get_subcommands([](CLI::App*) { return true; })) {
        commands.push_back(candidate->get_name());
        if (candidate->check_name(command)) sub = candidate;
    }
    if (!sub)
        return "unknown command \"" + command + "\"" + Hint(standalone::ClosestMatch(command, commands));
    // Candidates come from both levels because the loop below accepts options of both.
    std::vector<std::string> names = LongNames(*sub);
    for (const std::string& global : LongNames(app))
        names.push_back(global);
    for (++i; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-' || word == "--") continue;
        if (Known(*sub, word) || Known(app, word)) {
            // Where both levels know the name, the subcommand's definition decides. Skipping the
            // value keeps one that starts with a dash from being reported as an unknown option.
            if (TakesValue(Known(*sub, word) ? *sub : app, word)) ++i;
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        return "unknown option " + name + " for " + sub->get_name() +
               Hint(standalone::ClosestMatch(name, names));
    }
    return {};
}

}  // namespace skyfork::cli
