#include "ui/UiThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace ui {

bool IsUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

#ifndef NDEBUG
void AssertUiThread(const char* where)
{
    if (!IsUiThread()) {
        std::fprintf(stderr, "%s called off the user-interface thread\n", where);
        std::abort();
    }
}
#endif

} // namespace ui
