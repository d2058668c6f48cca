#pragma once

#include <string>

namespace ui {

// A command's string-table text "prompt\ntip": the prompt is what the status
// bar shows while a menu item or tool-bar button is under the pointer, the
// tip what the tool tip shows. A text without a line end is a prompt only.
struct PromptText {
    std::string prompt;
    std::string tip;
};

PromptText SplitPromptText(const std::string& text);
// The prompt and tip of a command id from the running program's string table.
PromptText CommandPrompt(int commandId);

} // namespace ui
