// Where a window's text may break into lines. A box shows file names and paths inside its
// sentences; a toolkit's own line breaking splits them at a hyphen or at a space inside the name
// ("schon- / da.txt", "bericht.txt / (1).gz"), which reads as two names. Here a text is broken at
// the spaces between words only; a name breaks between its folders when it is wider than a line,
// and anywhere only when one folder alone is. The window measures (its font, its DPI) and shows
// the lines as they come, with its own wrapping off.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// The width of a piece of UTF-8 text in the window's units (pixels), in the font it is shown in.
using Measure = std::function<int(std::string_view)>;

// `text` (UTF-8, '\n' ends a paragraph) as lines no wider than `width`, where anything can be
// made to fit. Each of `names` that occurs in the text stays whole where the line allows.
std::vector<std::string> BreakLines(std::string_view text, int width,
                                    const std::vector<std::string>& names, const Measure& measure);

// BreakLines joined with '\n'.
std::string BrokenText(std::string_view text, int width, const std::vector<std::string>& names,
                       const Measure& measure);

// A list of entries, one per line of `list`, laid out for a box `width` wide: an entry that takes
// more than one line continues indented under its first line, and once any entry takes more than
// one line the entries are set apart by an empty line, so that each begins where the eye finds it.
std::string LaidOutList(std::string_view list, int width, const std::vector<std::string>& names,
                        const Measure& measure);

}  // namespace commands
