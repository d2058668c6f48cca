// Pathfix: makes sure the machine search path kept in the settings store
// names the imaging library folders, then ends. No window, no arguments, no
// messages: every failure is silent and leaves the stored path as it was.
#include "pathfix/SearchPath.h"

int main() {
    pathfix::UpdateStoredPath();
    return 0;
}
