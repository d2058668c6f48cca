#pragma once

#include <optional>
#include <string>
#include <vector>

// The rules of the camera pick list, apart from its window.
namespace camera_search {

// Letters a-z to A-Z; every other byte as it is (names are 8-bit texts).
std::string UpperAscii(std::string text);

// The rows to select for a typed name (kept upper case by its field) over the
// camera names in list order: every row for an empty text; else the first row
// whose upper-cased name begins with the text; nothing (the selection stays)
// when no name does.
std::optional<std::vector<int>> RowsToSelect(const std::vector<std::string>& cameraNames,
                                             const std::string& typed);

// A position typed above the limit is the limit, one below 1 is 1.
int ClampPosition(int position, int limit);

// Each column sorts ascending first and then the other way at each click.
class SortToggles {
public:
    // The direction to sort this column in now (true ascending); the next call
    // for the column gives the other direction.
    bool Next(int column);

private:
    bool m_ascending[2] = {true, true};
};

} // namespace camera_search
