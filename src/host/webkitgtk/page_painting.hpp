#pragma once

namespace tessary::host {

// Chooses how the web views paint their pages; called at the start of the
// process, before any other thread runs, since it sets the environment that
// WebKit's processes read. With a GPU the pages are painted on it (WebKit's
// default). Without one WebKit's GPU painting would run on the processor's
// OpenGL, which compiles each shader program of the page before its first
// frames show (about a hundred for the launcher's page, seconds of every
// start with a fresh cache), so the pages are painted by the processor
// directly. A value of WEBKIT_SKIA_ENABLE_CPU_RENDERING set by the user stays.
void choose_page_painting();

}  // namespace tessary::host
