// The web view setting that keeps every notification of a page on the program's own way to the
// desktop (notifications.hpp).
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

/// Turns off notifications shown through a service worker (ServiceWorkerRegistration's
/// showNotification, in the page and in the worker). WebKit shows those itself, without a page
/// to ask show-notification of: under the executable's name, without the program's icon and
/// beyond the limits of notification_limits.hpp, so that a worker in a loop would flood the
/// desktop. Pages keep `new Notification(...)`; showNotification is not there, as in browsers
/// without it, and push messages, its main use, are not available in this engine anyway.
void disable_service_worker_notifications(WebKitSettings* settings);

}  // namespace shell::gtk
