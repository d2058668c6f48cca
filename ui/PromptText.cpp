/*
 * Finds command texts and splits them at the first line end only, so "a\nb\nc" gives "a" and
 * "b\nc"; ids up to 0 give empty texts.
 */
#include "ui/PromptText.h"

#include "ui/StringTable.h"

namespace ui {

PromptText SplitPromptText(const std::string& text)
{
    const size_t end = text.find('\n');
    if (end == std::string::npos) {
        return {text, {}};
    }
    return {text.substr(0, end), text.substr(end + 1)};
}

PromptText CommandPrompt(int commandId)
{
    if (commandId <= 0) {
        return {};
    }
    return SplitPromptText(LoadString(static_cast<uint32_t>(commandId)));
}

} // namespace ui
