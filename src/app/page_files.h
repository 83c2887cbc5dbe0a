#pragma once

#include "host/app_context.h"
#include "host/page_assets.h"

namespace halbor::app {

// The page's files as the build stored them (generated when the program is built).
host::EmbeddedAssetTable embedded_page_files();

// The 32 by 32 RGBA icon of every window without one of its own.
host::WindowIcon default_window_icon();

}  // namespace halbor::app
