#pragma once

#include <QColor>

#include <cstdint>

namespace ui {

// A COLORREF as the product writes it: 0x00BBGGRR, so 0xFF0000 is blue.
inline QColor FromColorRef(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

} // namespace ui
