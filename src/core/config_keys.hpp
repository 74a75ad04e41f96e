#pragma once

#include <string_view>

namespace tessary::core {

// Every key of the launcher's own configuration: the only keys that a `.env`
// file may set. A key that a feature reads from the environment is added here
// with it; a `.env` file's other keys are ignored (PATH, LD_PRELOAD,
// GTK_MODULES, TESSARY_AUTOMATION, WEBKIT_INSPECTOR_SERVER, ...), so that a file
// planted in a folder above the working folder cannot reach beyond these.
inline constexpr std::string_view kConfigurationKeys[] = {
    // the web API and GML endpoints, and the game servers' live status
    "LAUNCHER_LOGIN_URL",
    "LAUNCHER_REGISTER_URL",
    "LAUNCHER_ME_URL",
    "LAUNCHER_HWID_URL",
    "GML_SIGNIN_URL",
    "NEWS_LIST_URL",
    "ASSEMBLIES_MANIFEST_URL",
    "OPTIONAL_MODS_URL",
    "LAUNCHER_STATUS_URL",
    // Discord presence
    "DISCORD_CLIENT_ID",
    "DISCORD_DETAILS",
    "DISCORD_STATE",
    "DISCORD_LARGE_IMAGE_KEY",
    "DISCORD_LARGE_IMAGE_TEXT",
    "DISCORD_SMALL_IMAGE_KEY",
    "DISCORD_SMALL_IMAGE_TEXT",
    // self-update
    "UPDATER_ENDPOINTS",
    "TESSARY_UPDATER_PUBKEY",
    "UPDATER_PUBLIC_KEY",
    // the Java runtime and the authlib-injector agent
    "JDK8_URL_WINDOWS",
    "JDK21_URL_WINDOWS",
    "JDK8_URL_LINUX",
    "JDK21_URL_LINUX",
    "JDK8_SHA256_LINUX",
    "JDK21_SHA256_LINUX",
    "JDK8_SHA256_WINDOWS",
    "JDK21_SHA256_WINDOWS",
    "ALLOW_EXTERNAL_JAVA",
    "AUTHLIB_INJECTOR_URLS",
    "AUTHLIB_INJECTOR_SHA256",
    // the hardware id
    "PROCESSOR_IDENTIFIER",
};

// Whether the key is one of kConfigurationKeys (compared exactly).
constexpr bool is_configuration_key(std::string_view key) {
  for (std::string_view known : kConfigurationKeys) {
    if (known == key) return true;
  }
  return false;
}

}  // namespace tessary::core
