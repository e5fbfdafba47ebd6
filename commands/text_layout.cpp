#include "commands/text_layout.hpp"

#include <algorithm>
#include <cstddef>

namespace commands {

namespace {

// What goes before a continued entry's further lines.
constexpr std::string_view kIndent = "    ";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A piece of a paragraph that no line break splits (unless it is wider than a line), with the
// spaces before it, which a line break swallows.
struct Piece {
    std::string glue;
    std::string text;
};

// The bytes of `paragraph` that belong to one of `names`.
std::vector<bool> NameBytes(std::string_view paragraph, const std::vector<std::string>& names) {
    std::vector<bool> inside(paragraph.size(), false);
    for (const std::string& name : names) {
        // A name of one character ("/", a drive's "\\") protects nothing worth the search.
        if (name.size() < 2) continue;
        for (std::size_t at = paragraph.find(name); at != std::string_view::npos;
             at = paragraph.find(name, at + 1))
            std::fill_n(inside.begin() + static_cast<std::ptrdiff_t>(at), name.size(), true);
    }
    return inside;
}

// Where the paragraph may break: at a space outside a name, and after a folder's separator
// inside one (the separator stays on the line it ends).
std::vector<Piece> Pieces(std::string_view paragraph, const std::vector<bool>& inside) {
    std::vector<Piece> pieces;
    Piece piece;
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
        const char c = paragraph[i];
        if (c == ' ' && !inside[i]) {
            if (!piece.text.empty()) {
                pieces.push_back(std::move(piece));
                piece = Piece{};
            }
            piece.glue += ' ';
            continue;
        }
        piece.text += c;
        // Not after a root ("/", "C:\\"): a line ending in it alone names no folder.
        const bool root = i == 0 || !inside[i - 1] || IsSeparator(paragraph[i - 1]) ||
                          paragraph[i - 1] == ':' || paragraph[i - 1] == ' ';
        const bool folder_ends = inside[i] && IsSeparator(c) && !root && i + 1 < paragraph.size() &&
                                 !IsSeparator(paragraph[i + 1]) && paragraph[i + 1] != ' ';
        if (folder_ends) {
            pieces.push_back(std::move(piece));
            piece = Piece{};
        }
    }
    if (!piece.text.empty() || !piece.glue.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// The length of the longest start of `text` that fits `width`, cut between characters (never
// inside a UTF-8 sequence); at least one character, so that every line takes something.
std::size_t FittingStart(std::string_view text, int width, const Measure& measure) {
    std::size_t fits = 0;
    for (std::size_t end = 1; end <= text.size(); ++end) {
        if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
        if (fits > 0 && measure(text.substr(0, end)) > width) break;
        fits = end;
    }
    return fits;
}

// One paragraph as lines: the first `first_width` wide, the further ones `width`.
std::vector<std::string> BreakParagraph(std::string_view paragraph, int first_width, int width,
                                        const std::vector<std::string>& names,
                                        const Measure& measure) {
    std::vector<std::string> lines;
    std::string line;
    bool broken = false;  // the line under way follows a break (its leading spaces go)
    const auto limit = [&] { return lines.empty() ? first_width : width; };
    for (const Piece& piece : Pieces(paragraph, NameBytes(paragraph, names))) {
        const bool fresh = broken && line.empty();
        std::string candidate = line + (fresh ? std::string() : piece.glue) + piece.text;
        if (measure(candidate) <= limit()) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
            broken = true;
            candidate = piece.text;
            if (measure(candidate) <= limit()) {
                line = std::move(candidate);
                continue;
            }
        }
        // Wider than a whole line: cut where it must be.
        std::string_view rest = candidate;
        while (!rest.empty() && measure(rest) > limit()) {
            const std::size_t cut = FittingStart(rest, limit(), measure);
            lines.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
            broken = true;
        }
        line = std::string(rest);
    }
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string_view> Paragraphs(std::string_view text) {
    std::vector<std::string_view> paragraphs;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        paragraphs.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    paragraphs.push_back(text);
    return paragraphs;
}

std::string Joined(const std::vector<std::string>& lines, std::string_view between) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty() || &line != &lines.front()) out += between;
        out += line;
    }
    return out;
}

}  // namespace

std::vector<std::string> BreakLines(std::string_view text, int width,
                                    const std::vector<std::string>& names, const Measure& measure) {
    std::vector<std::string> lines;
    for (const std::string_view paragraph : Paragraphs(text)) {
        std::vector<std::string> broken = BreakParagraph(paragraph, width, width, names, measure);
        lines.insert(lines.end(), std::make_move_iterator(broken.begin()),
                     std::make_move_iterator(broken.end()));
    }
    return lines;
}

std::string BrokenText(std::string_view text, int width, const std::vector<std::string>& names,
                       const Measure& measure) {
    return Joined(BreakLines(text, width, names, measure), "\n");
}

std::string LaidOutList(std::string_view list, int width, const std::vector<std::string>& names,
                        const Measure& measure) {
    const int indent = measure(kIndent);
    std::vector<std::string> entries;
    bool continued = false;
    for (const std::string_view entry : Paragraphs(list)) {
        std::vector<std::string> lines =
            BreakParagraph(entry, width, std::max(width - indent, 1), names, measure);
        continued = continued || lines.size() > 1;
        for (std::size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, kIndent);
        entries.push_back(Joined(lines, "\n"));
    }
    return Joined(entries, continued ? "\n\n" : "\n");
}

}  // namespace commands
