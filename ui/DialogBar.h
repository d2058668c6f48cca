#pragma once

#include "ui/ControlMap.h"

#include <QWidget>

#include <cstdint>
#include <functional>

namespace ui {

// A bar built like a dialog (controls by id) that a frame docks along one of
// its edges. Derived bars add their controls; the frame places the bar. Its
// buttons' commands go to the handler the frame gives it (the frame's
// command routing), unless a derived bar handles them itself.
class DialogBar : public QWidget, public ControlMap {
public:
    DialogBar(uint32_t templateId, int heightPx, QWidget* parent = nullptr);
    uint32_t TemplateId() const { return m_templateId; }

    void OnCommandRoute(std::function<void(int id)> route) { m_route = std::move(route); }

protected:
    bool OnCommand(int id) override;

private:
    uint32_t m_templateId;
    std::function<void(int)> m_route;
};

} // namespace ui
