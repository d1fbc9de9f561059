// The "Site permissions" window: every answer the user gave to a page's permission request, the
// site, what it asked for and the answer, each with a "Forget" button, after which the next
// request asks again. It is reached from the page's context menu and by F6 while no question is
// on show, never by anything a page does.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "permission_store.hpp"

namespace shell::gtk {

/// Opens the window over `parent`, modal, with the answers in `store` as they are now. It closes
/// itself (Close, Escape); forgetting an answer writes the store at once.
void show_site_permissions(GtkWindow* parent, std::shared_ptr<PermissionStore> store);

}  // namespace shell::gtk
