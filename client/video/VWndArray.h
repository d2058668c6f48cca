#pragma once

#include <memory>

class CVWnd;

// The main view's camera windows by window index 0..63. The view fills the
// slots when it creates its windows and empties them before destroying them;
// workers hold what they look up only while they use it.
void SetVWnd(int index, std::shared_ptr<CVWnd> window);
// The window at the index; none outside 0..63 or for an empty slot.
std::shared_ptr<CVWnd> GetVWnd(int index);
