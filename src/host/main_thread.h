#pragma once

#include <functional>

namespace halbor::host {

// Makes the calling thread the one that post_to_main runs work on. Call it once, on the GTK
// main thread, before anything is posted.
void adopt_main_thread();

// Runs `run` on the main thread: at once when called there, else from the main loop, in the
// order posted. Never on the calling thread of another: GTK, WebKit and the JavaScriptCore
// values of the replies belong to the main thread, even while its loop is not running (before
// it starts and during the shutdown), when GLib would let another thread take the loop over.
// Work posted after the loop has ended for good is never run.
void post_to_main(std::function<void()> run);

}  // namespace halbor::host
