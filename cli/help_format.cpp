/*
 * Lays out help text for a given number of columns and plugs that layout into CLI11. HelpWidth
 * picks the width, MakeHelpFormatter builds a formatter for it, and the formatter's overrides pass
 * descriptions and footers through FillText. FillText sorts the lines into prose, which gathers in
 * a paragraph until something ends it, and hand-laid lines, which go to FillItem; both append to
 * one list of lines in reading order. Widths are counted in characters, not bytes.
 */
#include "help_format.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace skyfork::cli {
namespace {

// The option names' column: CLI11's 30 where that leaves room beside it.
constexpr size_t kWidestNameColumn = 30;
constexpr size_t kNarrowestNameColumn = 16;

// Columns a text takes: one per UTF-8 character.
size_t Columns(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is 0xC3 0xA9, and only
    // 0xC3 counts.
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Greedy fill: with width 10, words of 4, 4 and 2 columns give a line of 9 and then one of 2, as 9
// + 1 + 2 is over 10. No words add no line.
void FillParagraph(const std::vector<std::string_view>& words, size_t width,
                   std::vector<std::string>& lines) {
    std::string line;
    size_t used = 0;
    for (std::string_view word : words) {
        const size_t columns = Columns(word);
        // The check for an empty line keeps a word wider than the width from pushing a blank line
        // ahead of itself.
        if (!line.empty() && used + 1 + columns > width) {
            lines.push_back(line);
            line.clear();
            used = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++used;
        }
        line += word;
        used += columns;
    }
    if (!line.empty()) lines.push_back(line);
}

void SplitWords(std::string_view text, std::vector<std::string_view>& words) {
    for (size_t at = 0; at < text.size();) {
        // Without a further space find gives npos, which min turns into the end of the text. Runs
        // of spaces give end == at and add no word.
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

// A line laid out by hand: kept as it is where it fits, else filled with its
// own indent and the lines after the first two columns further in.
void FillItem(std::string_view line, size_t width, std::vector<std::string>& lines) {
    if (Columns(line) <= width) {
        lines.emplace_back(line);
        return;
    }
    // A line of spaces alone has no first non-space, so its indent is its whole length.
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::vector<std::string_view> words;
    SplitWords(line, words);
    std::vector<std::string> filled;
    // Every line is filled to the room left by the deeper indent: at width 40 and indent 2 that is
    // 36 columns. With no room left, width 1 puts each word on its own line.
    FillParagraph(words, width > indent + 2 ? width - indent - 2 : 1, filled);
    for (size_t i = 0; i < filled.size(); ++i)
        lines.push_back(std::string(i == 0 ? indent : indent + 2, ' ') + filled[i]);
}

class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(size_t width) : width_(width) {
        // Three eighths of the width, within 16 to 30: 80 columns give 30, 60 give 22, and 40 give
        // 15, raised to 16.
        column_width(std::clamp(width * 3 / 8, kNarrowestNameColumn, kWidestNameColumn));
    }

    std::string make_option_desc(const CLI::Option* opt) const override {
        return FillText(opt->get_description(), DescriptionWidth());
    }

    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 FillText(sub->get_description(), DescriptionWidth()), column_width_);
        return out.str();
    }

    std::string make_description(const CLI::App* app) const override {
        std::string description = CLI::Formatter::make_description(app);
        if (description.empty()) return description;
        description.pop_back();  // the newline that ends it
        return FillText(description, width_) + "\n";
    }

    std::string make_footer(const CLI::App* app) const override {
        const std::string footer = app->get_footer();
        return footer.empty() ? footer : FillText(footer, width_) + "\n";
    }

private:
    // What the name column leaves: 50 of 80 columns, 24 of 40. The test keeps the unsigned
    // subtraction from wrapping.
    size_t DescriptionWidth() const { return width_ > column_width_ ? width_ - column_width_ : 1; }

    size_t width_;
};

}  // namespace

int HelpWidthFor(const char* columnsVariable, int terminalColumns) {
    int width = terminalColumns > 0 ? terminalColumns : kDefaultHelpWidth;
    if (columnsVariable != nullptr && *columnsVariable != '\0') {
        char* end = nullptr;
        const long columns = std::strtol(columnsVariable, &end, 10);
        // The whole variable must be a positive number, so "80x", "0" and "-5" are ignored. The
        // cap comes before the cast, so a huge value cannot overflow int.
        if (*end == '\0' && columns > 0) width = static_cast<int>(std::min<long>(columns, kMaxHelpWidth));
    }
    return std::clamp(width, kMinHelpWidth, kMaxHelpWidth);
}

int HelpWidth() {
    int terminal = 0;
    winsize size{};
    // A terminal that reports 0 columns counts as none, and HelpWidthFor falls back to its
    // default.
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) terminal = size.ws_col;
    return HelpWidthFor(std::getenv("COLUMNS"), terminal);
}

std::string FillText(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    std::vector<std::string_view> paragraph;
    auto endParagraph = [&] {
        FillParagraph(paragraph, std::max<size_t>(width, 1), lines);
        paragraph.clear();
    };
    size_t start = 0;
    // Uses <= so that the empty line after a final newline is kept: "a\n" comes back as "a\n".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == ' ') {
            // The paragraph gathered so far must go out first, or it would land after this line.
            endParagraph();
            FillItem(line, width, lines);
            continue;
        }
        SplitWords(line, paragraph);
    }
    endParagraph();
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::shared_ptr<CLI::Formatter> MakeHelpFormatter(int width) {
    // Clamped before the cast, since a negative width would become a huge size_t.
    return std::make_shared<HelpFormatter>(
        static_cast<size_t>(std::clamp(width, kMinHelpWidth, kMaxHelpWidth)));
}

// "a\nb" becomes "  a\n  b"; the leading spaces make FillText treat each line as hand-laid and not
// join them.
std::string ListLines(const std::string& lines) {
    std::string out = "  ";
    for (char c : lines)
        out += c == '\n' ? std::string("\n  ") : std::string(1, c);
    return out;
}

}  // namespace skyfork::cli
