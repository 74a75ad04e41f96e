#pragma once

#include <webkit2/webkit2.h>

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
struct PagePainting {
  // Whether the pages are painted by the processor.
  bool on_processor = false;
  // Whether the painted layers are put together into the window's frames by
  // the processor (no GPU: Mesa's llvmpipe does WebKit's OpenGL).
  bool composed_on_processor = false;
};
PagePainting choose_page_painting();

// Sets up a web view's settings for the way its frames are put together.
// By default each frame is drawn whole, even one in which only a progress
// card's text and bar changed; where the processor puts the frames together,
// each is drawn only where the page changed (WebKit's feature
// "UseDamagingInformationForCompositing", where the installed WebKit has it).
void apply_page_composing(WebKitSettings* settings, const PagePainting& painting);

// The script that marks a page's document as painted by the processor
// (data-painting="processor" on its root element), so that its style sheet
// can draw cheaper equivalents of effects that cost much there.
inline constexpr const char* kProcessorPaintingMark = "document.documentElement.dataset.painting = \"processor\";";

}  // namespace tessary::host
