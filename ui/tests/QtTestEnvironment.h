#pragma once

#include "ui/LoopBridge.h"

#include <QApplication>

#include <functional>
#include <memory>

namespace ui::test {

// The QApplication and the bridge of the test program's user-interface thread.
QApplication& App();
LoopBridge& Bridge();

// Runs the Qt event loop until pred holds or the time-out passes.
bool ProcessUntil(const std::function<bool()>& pred, int timeoutMs = 20000);

} // namespace ui::test
