#include "ui/DialogBar.h"

namespace ui {

DialogBar::DialogBar(uint32_t templateId, int heightPx, QWidget* parent)
    : QWidget(parent), m_templateId(templateId) {
    setObjectName(QStringLiteral("bar%1").arg(templateId));
    setFixedHeight(heightPx);
    setAutoFillBackground(true);
}

} // namespace ui
