#include "commands/choices.hpp"

#include <algorithm>
#include <cstring>

#include "platform/cpus.hpp"
#include "vendrel/vendrel.h"

namespace commands {

namespace {

// Measured on the 150 MiB text and binary tars, 4 MiB pieces on 4 threads: level 1 is 1.9x
// level 6's speed on text (1.6x on binaries) and 0.90x pigz -1's size; level 9 is only 1.5 %
// smaller than 6 on text, level 10 is 5.0 % smaller (0.96x pigz -9) at about ten times the time,
// and 11 and 12 add a few tenths of a percent for two and three times more.
constexpr int kLevelFaster = 1;
constexpr int kLevelNormal = VENDREL_LEVEL_DEFAULT;
constexpr int kLevelSmaller = 10;
constexpr int kOnePerCore = 0;

unsigned half_the_cores() {
    return std::max(1u, platform::usable_cpus() / 2);
}

const char* PresetText(Preset preset) {
    switch (preset) {
        case Preset::kFaster:
            return "faster";
        case Preset::kSmaller:
            return "smaller";
        case Preset::kNormal:
            break;
    }
    return "normal";
}

}  // namespace

std::string StoredValue(const Choices& choices, const char* key) {
    if (std::strcmp(key, kPresetKey) == 0) return PresetText(choices.preset);
    if (std::strcmp(key, kTrashKey) == 0) return choices.to_trash ? "true" : "false";
    if (std::strcmp(key, kBackgroundKey) == 0) return choices.background ? "true" : "false";
    if (std::strcmp(key, kTarballFolderKey) == 0) return choices.tarball_folder ? "true" : "false";
    return {};
}

Preset PresetFromText(const std::string& text) {
    if (text == "faster") return Preset::kFaster;
    if (text == "smaller") return Preset::kSmaller;
    return Preset::kNormal;
}

bool FlagFromText(const std::string& text) {
    return text == "true";
}

bool ApplyChoiceOption(const std::string& word, Choices& choices) {
    if (word == "--fast") {
        choices.preset = Preset::kFaster;
    } else if (word == "--best") {
        choices.preset = Preset::kSmaller;
    } else if (word == "--trash") {
        choices.to_trash = true;
    } else if (word == "--background") {
        choices.background = true;
    } else if (word == "--keep-tar" || word == "--tar-folder") {
        choices.tarball_folder = word == "--tar-folder";
    } else {
        return false;
    }
    return true;
}

int CompressionLevel(Preset preset) {
    switch (preset) {
        case Preset::kFaster:
            return kLevelFaster;
        case Preset::kSmaller:
            return kLevelSmaller;
        case Preset::kNormal:
            break;
    }
    return kLevelNormal;
}

int CompressionThreads(bool background) {
    return background ? static_cast<int>(half_the_cores()) : kOnePerCore;
}

unsigned ReaderWorkers(bool background) {
    return background ? half_the_cores() : 0;
}

WorkPriority::WorkPriority(bool background) {
    if (background) lowered_ = std::make_unique<platform::BackgroundPriority>();
}

WorkPriority::~WorkPriority() = default;

}  // namespace commands
