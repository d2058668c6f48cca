#pragma once

#include <QIcon>

#include <cstdint>

// The pictures of the menu panel, its task items and its lists, by the
// product's resource ids, drawn in code at the given size.
QIcon MenuPanelIcon(uint32_t resourceId, int sizePx);
