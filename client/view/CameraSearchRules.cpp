/*
 * Rules of the camera search: name matching, position clamping and sort direction, with the
 * toggles as the only kept state.
 */
#include "client/view/CameraSearchRules.h"

#include <algorithm>

namespace camera_search {

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::optional<std::vector<int>> RowsToSelect(const std::vector<std::string>& cameraNames,
                                             const std::string& typed) {
    std::vector<int> rows;
    if (typed.empty()) {
        for (size_t i = 0; i < cameraNames.size(); ++i) {
            rows.push_back(static_cast<int>(i));
        }
        return rows;
    }
    for (size_t i = 0; i < cameraNames.size(); ++i) {
        // Only the camera name is upper-cased, so typed must come in capitals: GAR finds Garage,
        // gar does not.
        if (UpperAscii(cameraNames[i]).starts_with(typed)) {
            return std::vector<int>{static_cast<int>(i)};
        }
    }
    return std::nullopt;
}

int ClampPosition(int position, int limit) {
    // A limit below 1 counts as 1, so position 7 with limit 0 gives 1.
    return std::max(1, std::min(position, std::max(limit, 1)));
}

bool SortToggles::Next(int column) {
    // Other columns sort ascending and flip nothing.
    if (column < 0 || column > 1) {
        return true;
    }
    const bool ascending = m_ascending[column];
    m_ascending[column] = !ascending;
    return ascending;
}

} // namespace camera_search
