#include "app/window_activation.h"

#include "platform/window/window_manager_request.h"
#include "views/toolkit/window_placement.h"

#include <QWidget>
#include <QWindow>

namespace lumavoce {

void activateFromOutside(QWidget& window)
{
    presentOver(window, nullptr);
    if (QWindow* handle = window.windowHandle())
        askWindowManagerToActivate(*handle);
}

} // namespace lumavoce
