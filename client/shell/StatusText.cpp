/*
 * Passes a status text through a message's integer parameter as a heap copy that one side gives up
 * and the other takes back and frees.
 */
#include "client/shell/StatusText.h"

#include "platform/messages/MessageTarget.h"

#include <cstring>

plat::WPARAM MakeStatusText(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return reinterpret_cast<plat::WPARAM>(copy.release());
}

std::string TakeStatusText(plat::WPARAM wParam) {
    // The unique_ptr frees the copy on return; a wParam of 0 gives an empty text.
    const std::unique_ptr<char[]> text(reinterpret_cast<char*>(wParam));
    return text ? std::string(text.get()) : std::string();
}

bool PostStatusText(plat::TargetId target, plat::UINT message, const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return plat::PostOwnedWParam(target, message, std::move(copy));
}
