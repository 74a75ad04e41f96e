#pragma once

namespace tessary::host {

// Chooses how the web views paint their pages; called at the start of the
// process, before any other thread runs, since it sets the environment that
// WebKit's processes read. With a GPU the pages are painted on it (WebKit's
// default). Without one WebKit's GPU painting would run on the processor's
// OpenGL, which compiles each shader program of the page before its first
// frames show (about a hundred for the launcher's page, seconds of every
// start with a fresh cache), so the pages are painted by the processor
// directly, by one painting thread (WEBKIT_SKIA_CPU_PAINTING_THREADS). Values
// of WEBKIT_SKIA_ENABLE_CPU_RENDERING and WEBKIT_SKIA_CPU_PAINTING_THREADS set
// by the user stay.
// Tells whether the pages are painted by the processor.
bool choose_page_painting();

// The script that marks a page's document as painted by the processor
// (data-painting="processor" on its root element), so that its style sheet
// can draw cheaper equivalents of effects that cost much there.
inline constexpr const char* kProcessorPaintingMark = "document.documentElement.dataset.painting = \"processor\";";

}  // namespace tessary::host
