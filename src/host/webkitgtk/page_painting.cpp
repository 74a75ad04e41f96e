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
  return PagePainting{platform::get_env("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1", !gpu};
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
