#include "host/webkitgtk/page_painting.hpp"

#include "platform/environment.hpp"
#include "platform/graphics.hpp"

namespace tessary::host {

namespace {

constexpr const char* kChangedAreasOnly = "UseDamagingInformationForCompositing";

}  // namespace

PagePainting choose_page_painting() {
  const bool gpu = platform::gpu_render_node_present();
  if (!gpu) platform::set_env_if_unset("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
  const bool on_processor = platform::get_env("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1";
  // One painting thread beside the web process's own: each of WebKit's
  // painters (half the processors, up to 8, by default) keeps a heap of its
  // own, about 3.5 MiB at rest, while the page's frames are small enough for one.
  if (on_processor) platform::set_env_if_unset("WEBKIT_SKIA_CPU_PAINTING_THREADS", "1");
  return PagePainting{on_processor, !gpu};
}

void apply_page_composing(WebKitSettings* settings, const PagePainting& painting) {
  if (!painting.composed_on_processor) return;
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize at = 0; at < webkit_feature_list_get_length(features); ++at) {
    WebKitFeature* feature = webkit_feature_list_get(features, at);
    if (g_strcmp0(webkit_feature_get_identifier(feature), kChangedAreasOnly) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace tessary::host
