/*
 * A fixed-height bar that hands button commands to the route it was given and reports them
 * unhandled while none is set.
 */
#include "ui/DialogBar.h"

namespace ui {

DialogBar::DialogBar(uint32_t templateId, int heightPx, QWidget* parent)
    : QWidget(parent), ControlMap(this), m_templateId(templateId)
{
    setObjectName(QStringLiteral("bar%1").arg(templateId));
    setFixedHeight(heightPx);
    setAutoFillBackground(true);
}

bool DialogBar::OnCommand(int id)
{
    if (m_route) {
        m_route(id);
        return true;
    }
    return false;
}

} // namespace ui
