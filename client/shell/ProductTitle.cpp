/*
 * Picks a title and trims its end.
 */
#include "client/shell/ProductTitle.h"

std::string MakeProductTitle(const std::string& builtInTitle, const std::string& oemName) {
    std::string title = oemName.empty() ? builtInTitle : oemName;
    // A title of only 'I's ends empty, where back() would be undefined.
    while (!title.empty() && title.back() == 'I') {
        title.pop_back();
    }
    return title;
}
