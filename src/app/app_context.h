#pragma once

#include "host/app_context.h"

namespace halbor::app {

// The application context of Halbor Studio: configuration, main window, permission set,
// opener scope, default icon and package information, around the stored page files given.
host::AppContext build_app_context(host::EmbeddedAssetTable page_files);

}  // namespace halbor::app
