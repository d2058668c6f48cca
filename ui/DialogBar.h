#pragma once

#include <QWidget>

#include <cstdint>

namespace ui {

// A bar built like a dialog (controls by id) that a frame docks along one of
// its edges. Derived bars add their controls; the frame places the bar.
class DialogBar : public QWidget {
public:
    DialogBar(uint32_t templateId, int heightPx, QWidget* parent = nullptr);
    uint32_t TemplateId() const { return m_templateId; }

private:
    uint32_t m_templateId;
};

} // namespace ui
