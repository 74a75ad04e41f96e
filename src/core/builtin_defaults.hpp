#pragma once

#include <string_view>

// The settings of the build that the configuration falls back to when neither
// the environment nor a `.env` file gives a value. Every built-in address of
// the network lives here and only here.
namespace tessary::core::builtin {

// The network's web API (sign-in, registration, news, assemblies, optional
// mods, hardware id, update feed), as "https://" and the host.
inline constexpr std::string_view kWebApiOrigin = "https://api.tessary.net";
// The GML authentication backend.
inline constexpr std::string_view kGmlOrigin = "https://gml.tessary.net";

// The site name that the presence shows once a game has ended.
inline constexpr std::string_view kPresenceSiteName = "tessary.net";

// The Discord application whose Rich Presence the launcher shows.
inline constexpr std::string_view kDiscordClientId = "1290000000000000000";
// The presence's large image, an asset key of that application.
inline constexpr std::string_view kDiscordLargeImageKey = "icon";

// The Java 21 runtime that the launcher downloads when JDK21_URL_LINUX is not
// set: the Microsoft Build of OpenJDK 21.0.10 for Linux x64.
inline constexpr std::string_view kJdk21LinuxUrl = "https://aka.ms/download-jdk/microsoft-jdk-21.0.10-linux-x64.tar.gz";
// The SHA-256 of that archive as its vendor publishes it, lower-case hex;
// empty while it is not known, and the archive is then unpacked unchecked
// (with a warning line).
inline constexpr std::string_view kJdk21LinuxSha256 = "";
// The same for a Windows build, when JDK21_URL_WINDOWS is not set: the
// Microsoft Build of OpenJDK 21.0.10 for Windows x64, a zip archive.
inline constexpr std::string_view kJdk21WindowsUrl =
    "https://aka.ms/download-jdk/microsoft-jdk-21.0.10-windows-x64.zip";
inline constexpr std::string_view kJdk21WindowsSha256 = "";

// The public key of the launcher's releases (a minisign key line), built in
// from the CMake cache value TESSARY_UPDATER_PUBLIC_KEY; empty in a build
// without one, which then reads the key from its configuration.
#ifndef TESSARY_UPDATER_BUILTIN_PUBLIC_KEY
#define TESSARY_UPDATER_BUILTIN_PUBLIC_KEY ""
#endif
inline constexpr std::string_view kUpdaterPublicKey = TESSARY_UPDATER_BUILTIN_PUBLIC_KEY;

// Where the authentication agent jar (authlib-injector 1.2.5-alpha-1) is
// downloaded from, tried in order: AUTHLIB_INJECTOR_URLS.
inline constexpr std::string_view kAgentDownloadOrigin = "https://downloads.tessary.net";
inline constexpr std::string_view kAgentDownloadPath =
    "/Gml-Launcher/Gml.Authlib.Injector/releases/download/authlib-injector-1.2.5-alpha-1/"
    "authlib-injector-1.2.5-alpha-1.jar";

// The agent jar's SHA-256 (lower-case hexadecimal), built in from the CMake
// cache value TESSARY_AUTHLIB_INJECTOR_SHA256; empty in a build without one,
// which then reads AUTHLIB_INJECTOR_SHA256 from its configuration.
#ifndef TESSARY_AUTHLIB_INJECTOR_BUILTIN_SHA256
#define TESSARY_AUTHLIB_INJECTOR_BUILTIN_SHA256 ""
#endif
inline constexpr std::string_view kAgentSha256 = TESSARY_AUTHLIB_INJECTOR_BUILTIN_SHA256;

}  // namespace tessary::core::builtin
