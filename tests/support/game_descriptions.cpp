/*
 * Builds small stand-alone game installs for tests and puts them on a FileHost. serve_game walks a
 * version chain from the root parent down to the version itself, and description_of picks the
 * function that assembles the version JSON for an id. Adding a library writes its JSON entry and,
 * through the shared Builder, also makes a small jar, serves it and, where it applies, notes its
 * marker on the class path expected of a Linux x64 launch. The order of those calls is therefore
 * the order of the expected class path. One Builder has to last for the whole chain, because a
 * child's library may replace an entry its parent made.
 */
#include "support/game_descriptions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/sha256.hpp"
#include "core/game_folders.hpp"
#include "model/json_value.hpp"
#include "model/json_writer.hpp"
#include "support/archive_builder.hpp"
#include "support/sample_bytes.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

namespace {

namespace fs = std::filesystem;

// The systems a library is meant for, as its rules say.
enum class Systems { All, NotOsx, OnlyOsx, OnlyLinux, OnlyWindows, NotLinux };

// Turns a target into the "rules" array of a library. Systems::All gives a null value, which the
// callers test with is_null() to leave the "rules" key out altogether instead of writing an empty
// one.
json::Value rules_of(Systems systems) {
  const auto os = [](const char* name) { return json::Object{{"name", name}}; };
  switch (systems) {
    case Systems::All:
      return json::Value();
    case Systems::NotOsx:
      // The order of the two rules matters: the first allows everything, and the later one takes a
      // single system back out. With the disallow first, the general allow would override it.
      return json::Array{json::Object{{"action", "allow"}},
                         json::Object{{"action", "disallow"}, {"os", os("osx")}}};
    case Systems::OnlyOsx:
      return json::Array{json::Object{{"action", "allow"}, {"os", os("osx")}}};
    case Systems::OnlyLinux:
      return json::Array{json::Object{{"action", "allow"}, {"os", os("linux")}}};
    case Systems::OnlyWindows:
      return json::Array{json::Object{{"action", "allow"}, {"os", os("windows")}}};
    case Systems::NotLinux:
      return json::Array{json::Object{{"action", "allow"}},
                         json::Object{{"action", "disallow"}, {"os", os("linux")}}};
  }
  // No enumerator gets here, since the switch returns for the six of them; the line keeps the
  // function from running off its end for a value outside the enum.
  return json::Value();
}

// Tells whether rules_of(systems) lets a library through on Linux, so the two functions must agree
// on each enumerator. The expected class path is that of a Linux launch, and a library that fails
// here is still described and served, just not expected there.
bool on_linux(Systems systems) {
  return systems == Systems::All || systems == Systems::NotOsx || systems == Systems::OnlyLinux;
}

// group:artifact and the classifier: a later library of the same key takes
// an earlier one's place on the class path.
std::string key_of(std::string_view coordinate) {
  // The version, pieces[2], is left out of the key on purpose:
  // "org.apache.logging.log4j:log4j-core:2.8.1" and the same library at 2.15.0 share one key, so
  // the second replaces the first.
  const auto pieces = core::split_maven_coordinate(coordinate);
  std::string key = fmt::format("{}:{}", pieces[0], pieces[1]);
  // The classifier keeps a natives jar apart from the main jar of its module:
  // "org.lwjgl:lwjgl:3.3.1:natives-linux" becomes "org.lwjgl:lwjgl:natives-linux", while the plain
  // jar has the key "org.lwjgl:lwjgl". Without it the natives jar would take the main jar's place.
  if (pieces.size() > 3) key += fmt::format(":{}", pieces[3]);
  return key;
}

// Gives the second piece of a coordinate as a string of its own, which outlives the temporary
// result of the split. The coordinate needs at least a group and an artifact.
std::string artifact_id(std::string_view coordinate) { return std::string(core::split_maven_coordinate(coordinate)[1]); }

// The file names of a natives jar's shared objects, by the library and the
// classifier's system.
std::vector<std::string> native_names(std::string_view artifact, std::string_view classifier) {
  // The table is built once, on the first call, and holds the Linux spelling of the names. The
  // Windows and macOS spellings are derived from it below, so an entry has to start with "lib" and
  // end in ".so".
  static const std::map<std::string, std::vector<std::string>> kLinux = {
      {"lwjgl-platform", {"liblwjgl.so", "liblwjgl64.so", "libopenal.so", "libopenal64.so"}},
      {"jinput-platform", {"libjinput-linux.so", "libjinput-linux64.so"}},
      {"text2speech", {"libtext2speech.so"}},
      {"lwjgl", {"liblwjgl.so"}},
      {"lwjgl-glfw", {"libglfw.so"}},
      {"lwjgl-openal", {"libopenal.so"}},
      {"lwjgl-opengl", {"liblwjgl_opengl.so"}},
      {"lwjgl-stb", {"liblwjgl_stb.so"}},
      {"lwjgl-jemalloc", {"libjemalloc.so"}},
      {"lwjgl-tinyfd", {"liblwjgl_tinyfd.so"}},
      {"lwjgl-freetype", {"libfreetype.so"}},
  };
  const auto found = kLinux.find(std::string(artifact));
  // This is a copy, so the renaming below leaves the shared table alone. An artifact that isn't in
  // the table still gets one file, libnative.so, so its natives jar isn't without a library.
  std::vector<std::string> names = found != kLinux.end() ? found->second : std::vector<std::string>{"libnative.so"};
  // The substring test also takes in "natives-linux-arm64", whose files keep their Linux names.
  if (classifier.find("linux") != std::string_view::npos) return names;
  // Whatever is neither Linux nor Windows is treated as macOS, which covers both spellings in use
  // here, "natives-osx" and "natives-macos".
  const bool windows = classifier.find("windows") != std::string_view::npos;
  for (std::string& name : names) {
    // Cuts the three characters of "lib" in front and the three of ".so" behind. For "libglfw.so",
    // ten characters long, that is substr(3, 4), "glfw", which then becomes "glfw.dll" or
    // "libglfw.dylib".
    std::string stem = name.substr(3, name.size() - 6);
    name = windows ? stem + ".dll" : "lib" + stem + ".dylib";
  }
  return names;
}

// Holds what the descriptions of one chain share: the host, the probe files read at the start and
// the class path collected so far. A fresh Builder for a child version would lose its parent's
// entries, and with them the replacement of older libraries.
class Builder {
 public:
  // Reads the probe files into memory once, so that later jars are made without going back to the
  // disk. The host is kept by reference and must outlive the Builder.
  Builder(FileHost& host, const fs::path& probe_dir) : host_(host) {
    shared_object_ = read_file(probe_dir / "libtessary-probe-native.so");
    const fs::path classes = probe_dir / "classes";
    for (const auto& entry : fs::recursive_directory_iterator(classes)) {
      if (entry.is_regular_file()) {
        // The name is relative to the classes folder and uses forward slashes on any platform,
        // because that is how a zip entry, and so a class in a jar, has to be named.
        classes_.emplace_back(entry.path().lexically_relative(classes).generic_string(), read_file(entry.path()));
      }
    }
    // A directory iterator gives its entries in no fixed order. Sorting by name makes the order of
    // the entries in a carrier jar, and so its bytes and its SHA-1, independent of the file
    // system.
    std::sort(classes_.begin(), classes_.end());
  }

  // A small real jar whose marker names it; with `carrier` it holds the
  // probe game's classes (every main class the descriptions name).
  std::string jar(const std::string& marker, const std::vector<std::pair<std::string, std::string>>& files = {},
                  bool carrier = false, std::string_view module_name = {}) const {
    // The marker is written into the jar as an entry of its own, so two libraries with otherwise
    // equal content still differ in bytes and hash, and a program that runs with the jar can tell
    // which one it got.
    ZipBuilder zip;
    std::string manifest = "Manifest-Version: 1.0\r\n";
    // Java takes the name of an automatic module from this attribute, and otherwise derives one
    // from the file name. It has to come before the empty line that ends the main section of the
    // manifest.
    if (!module_name.empty()) manifest += fmt::format("Automatic-Module-Name: {}\r\n", module_name);
    zip.file("META-INF/MANIFEST.MF", manifest + "\r\n");
    zip.file("META-INF/tessary-probe.txt", marker + "\n");
    // A carrier gets the whole set of probe classes, not just the main class of its own loader, so
    // the same set serves for vanilla and for the loaders.
    if (carrier) {
      for (const auto& [name, bytes] : classes_) zip.file(name, bytes);
    }
    for (const auto& [name, bytes] : files) zip.file(name, bytes);
    return zip.bytes();
  }

  // Serves the bytes at https://{site}/{path} as the host's /{site}/{path}
  // and gives the download object the descriptions carry.
  json::Value download(std::string_view site, const std::string& path, const std::string& bytes,
                       bool with_path = true) {
    // The site becomes the first folder on the host, so equal paths from two repositories don't
    // collide. The hash and the size below are taken from the same bytes that are served, which
    // keeps the description and the download in step.
    const std::string url = host_.put(fmt::format("/{}/{}", site, path), bytes);
    json::Object object{{"sha1", sha1_hex(bytes)}, {"size", static_cast<std::uint64_t>(bytes.size())}, {"url", url}};
    // Library jars carry their path below the library folder. The client jar and the logging file
    // are passed with false, as they are no part of that tree.
    if (with_path) object.insert_or_assign("path", path);
    return object;
  }

  // A repository's address on the host: https://{site}/ as /{site}/.
  std::string site_url(std::string_view site) const { return host_.url(fmt::format("/{}/", site)); }

  // The native files of one natives jar, the Linux ones a real shared object.
  std::vector<std::pair<std::string, std::string>> native_files(std::string_view artifact,
                                                                std::string_view classifier,
                                                                std::string_view folder = {}) const {
    std::vector<std::pair<std::string, std::string>> files;
    // The Linux files have to be loadable, so they hold the probe's real shared object under each
    // of the names. Files for other systems are 512 sample bytes, since a Linux launch has no use
    // for their content.
    const bool linux = classifier.find("linux") != std::string_view::npos;
    for (const std::string& name : native_names(artifact, classifier)) {
      files.emplace_back(std::string(folder) + name, linux ? shared_object_ : sample_bytes(name, 512));
    }
    return files;
  }

  // The class path's jars as the launch takes them, in order.
  void on_classpath(std::string_view coordinate, std::string marker) {
    // Adds a marker to the expected class path, or replaces the one that has the same key. The
    // replacement keeps the old position: when Forge for 1.12.2 brings log4j-core 2.15.0, its
    // marker stands where the parent's 2.8.1 stood and not at the end. A vector with a linear
    // search is used because this order is part of the expected result.
    const std::string key = key_of(coordinate);
    for (auto& [k, m] : classpath_) {
      if (k == key) {
        m = std::move(marker);
        return;
      }
    }
    classpath_.emplace_back(key, std::move(marker));
  }
  std::vector<std::string> classpath_markers() const {
    // Drops the keys and keeps the order. The result is a copy of the state at the time of the
    // call, so it is complete only after the last description of the chain has been built.
    std::vector<std::string> markers;
    for (const auto& [key, marker] : classpath_) markers.push_back(marker);
    return markers;
  }

 private:
  FileHost& host_;
  std::string shared_object_;
  // Pairs of zip entry name and bytes, sorted by name and left unchanged after the constructor.
  std::vector<std::pair<std::string, std::string>> classes_;
  // Pairs of key_of's key and the marker that now holds the place. on_classpath keeps the keys
  // unique.
  std::vector<std::pair<std::string, std::string>> classpath_;
};

constexpr std::string_view kMojangLibraries = "libraries.minecraft.net";

// The libraries of one description, built in its order.
class Libraries {
 public:
  // Keeps a reference to the Builder, which must outlive this object. The item list is private to
  // one description, while the class path behind the Builder runs on across the descriptions of a
  // chain.
  explicit Libraries(Builder& b) : b_(b) {}

  // A library with its jar as "downloads"."artifact" (the game's own form and
  // the installers' of Forge and NeoForge).
  Libraries& artifact(std::string_view coordinate, Systems systems = Systems::All,
                      std::string_view site = kMojangLibraries, bool carrier = false,
                      std::string_view module_name = {}) {
    // The result is dereferenced without a test, so the coordinate must be one that maven_path can
    // turn into a path; the coordinates here are fixed in the code. The same holds for the other
    // methods of this class.
    const std::string path = *core::maven_path(coordinate);
    json::Object library{{"name", std::string(coordinate)}};
    const std::string marker(coordinate);
    // Making the entry and serving the jar happen in one step. natives_in returns an empty list
    // for an ordinary library, so just the natives artifacts of LWJGL 3.3 get extra files.
    json::Value jar = b_.download(site, path, b_.jar(marker, natives_in(coordinate), carrier, module_name));
    library.insert_or_assign("downloads", json::Object{{"artifact", std::move(jar)}});
    if (json::Value rules = rules_of(systems); !rules.is_null()) library.insert_or_assign("rules", std::move(rules));
    // Both tests are needed. "natives-linux" and "natives-linux-arm64" have the same rule, which
    // passes on Linux, and only the path shows that the second is for another architecture and
    // must not be expected on the class path.
    if (on_linux(systems) && !names_another_system(path)) b_.on_classpath(coordinate, marker);
    items_.emplace_back(std::move(library));
    return *this;
  }

  // A library named by its coordinate below a repository ("name" and "url":
  // the Fabric and Quilt installers' form).
  Libraries& maven(std::string_view coordinate, std::string_view site, bool carrier = false) {
    const std::string path = *core::maven_path(coordinate);
    const std::string marker(coordinate);
    const std::string bytes = b_.jar(marker, {}, carrier);
    // The returned object is dropped on purpose: the call is made to put the jar on the host. This
    // form of library names the root of a repository, and a launcher finds the file by adding the
    // path that follows from the coordinate.
    b_.download(site, path, bytes);
    items_.emplace_back(json::Object{{"name", std::string(coordinate)},
                                     {"url", b_.site_url(site)},
                                     {"sha1", sha1_hex(bytes)},
                                     {"size", static_cast<std::uint64_t>(bytes.size())}});
    // There is no test for the system, because libraries of this form are written without rules
    // and so apply everywhere.
    b_.on_classpath(coordinate, marker);
    return *this;
  }

  // Natives given only as classifiers (LWJGL 2, jinput, twitch): no jar of
  // its own on the class path.
  Libraries& natives_only(std::string_view coordinate, Systems systems,
                          const std::vector<std::pair<std::string, std::string>>& natives) {
    json::Object library{{"name", std::string(coordinate)}};
    // classifiers() also serves the natives jars while it builds the object. No marker goes to
    // on_classpath in this method, as the files in these jars are meant to be unpacked and not
    // loaded as classes.
    library.insert_or_assign("downloads", json::Object{{"classifiers", classifiers(coordinate, natives)}});
    library.insert_or_assign("natives", natives_map(natives));
    // The folder is left out when the natives are unpacked, so that the manifest and the marker
    // file in the jar don't land in the natives folder.
    library.insert_or_assign("extract", json::Object{{"exclude", json::Array{"META-INF/"}}});
    if (json::Value rules = rules_of(systems); !rules.is_null()) library.insert_or_assign("rules", std::move(rules));
    items_.emplace_back(std::move(library));
    return *this;
  }

  // A jar of its own and its natives as classifiers (LWJGL 3 up to 3.2, text2speech).
  Libraries& classified(std::string_view coordinate, Systems systems,
                        const std::vector<std::pair<std::string, std::string>>& natives) {
    const std::string path = *core::maven_path(coordinate);
    const std::string marker(coordinate);
    // The artifact is the module's ordinary jar and its marker is the bare coordinate. The natives
    // jars have the classifier in their marker, so the two can't be mistaken for each other.
    json::Object downloads{{"artifact", b_.download(kMojangLibraries, path, b_.jar(marker))},
                           {"classifiers", classifiers(coordinate, natives)}};
    json::Object library{{"name", std::string(coordinate)}, {"downloads", std::move(downloads)}};
    library.insert_or_assign("natives", natives_map(natives));
    library.insert_or_assign("extract", json::Object{{"exclude", json::Array{"META-INF/"}}});
    if (json::Value rules = rules_of(systems); !rules.is_null()) library.insert_or_assign("rules", std::move(rules));
    // The rule alone decides here, without a look at the path, since the path is that of the main
    // jar and names no architecture. The jars under the classifiers stay off the class path.
    if (on_linux(systems)) b_.on_classpath(coordinate, marker);
    items_.emplace_back(std::move(library));
    return *this;
  }

  // LWJGL 3.3: the jar, and one library for the natives of each system,
  // guarded by a rule of the system's name only (the path tells the
  // architecture); the natives jars are on the class path as well.
  Libraries& split(std::string_view coordinate) {
    // The main jar comes first and without rules, so on the expected class path it stands directly
    // before its natives jar.
    artifact(coordinate);
    // Seven natives libraries follow, one for each system and architecture. On Linux x64 just
    // "natives-linux" among them reaches the expected class path: the arm64 one is stopped by its
    // path and the other five by their rules. A module thus adds eight libraries to the JSON and
    // two entries to the class path.
    for (const auto& [classifier, systems] :
         std::vector<std::pair<std::string, Systems>>{{"natives-linux", Systems::OnlyLinux},
                                                      {"natives-linux-arm64", Systems::OnlyLinux},
                                                      {"natives-macos", Systems::OnlyOsx},
                                                      {"natives-macos-arm64", Systems::OnlyOsx},
                                                      {"natives-windows", Systems::OnlyWindows},
                                                      {"natives-windows-arm64", Systems::OnlyWindows},
                                                      {"natives-windows-x86", Systems::OnlyWindows}}) {
      // The classifier becomes the fourth piece of the coordinate, as in
      // "org.lwjgl:lwjgl-glfw:3.3.1:natives-linux". natives_in looks for it there to decide what
      // the jar holds.
      artifact(fmt::format("{}:{}", coordinate, classifier), systems);
    }
    return *this;
  }

  // Moves the list out, so this is the last call on the object. What was noted on the class path
  // stays with the Builder.
  json::Array take() { return std::move(items_); }

 private:
  // A natives artifact (LWJGL 3.3) holds its shared objects in the platform's folder.
  std::vector<std::pair<std::string, std::string>> natives_in(std::string_view coordinate) const {
    const auto pieces = core::split_maven_coordinate(coordinate);
    // A fourth piece alone isn't enough. "linux-x86_64" of the netty library, "api" and
    // "universal" are classifiers too, but they don't start with "natives-", and their jars get no
    // native files.
    if (pieces.size() < 4 || !pieces[3].starts_with("natives-")) return {};
    const std::string classifier(pieces[3]);
    // Linux is the starting value and the two tests below replace it. For "lwjgl-glfw" with
    // "natives-linux" the jar then holds "linux/x64/org/lwjgl/libglfw.so", and with
    // "natives-windows" it holds "windows/x64/org/lwjgl/glfw.dll".
    std::string folder = "linux/x64/org/lwjgl/";
    if (classifier.find("windows") != std::string::npos) folder = "windows/x64/org/lwjgl/";
    if (classifier.find("macos") != std::string::npos) folder = "macos/x64/org/lwjgl/";
    return b_.native_files(pieces[1], classifier, folder);
  }

  // Finds the jars that a Linux x64 launch has to skip by their file name. The dot in "-x86."
  // matters: it matches "natives-windows-x86.jar" but not "linux-x86_64.jar", which belongs on the
  // class path.
  static bool names_another_system(std::string_view path) {
    return path.find("arm64") != std::string_view::npos || path.find("-x86.") != std::string_view::npos ||
           path.find("windows") != std::string_view::npos || path.find("macos") != std::string_view::npos;
  }

  // Builds the "classifiers" object and serves one jar for each classifier in it. The system's
  // name in the pair isn't needed here; natives_map uses it to say which classifier belongs to
  // which system.
  json::Object classifiers(std::string_view coordinate, const std::vector<std::pair<std::string, std::string>>& natives) {
    json::Object out;
    for (const auto& [os, classifier] : natives) {
      for (const std::string& concrete : concrete_classifiers(classifier)) {
        const std::string path = *core::maven_path(fmt::format("{}:{}", coordinate, concrete));
        // Without a folder argument the native files lie at the root of the jar, unlike those of
        // the LWJGL 3.3 natives, which lie in a folder for the platform.
        const std::string bytes =
            b_.jar(fmt::format("{}:{}", coordinate, concrete), b_.native_files(artifact_id(coordinate), concrete));
        out.insert_or_assign(concrete, b_.download(kMojangLibraries, path, bytes));
      }
    }
    return out;
  }

  // Expands the placeholder for the architecture, because a launcher may ask for either jar:
  // "natives-windows-${arch}" gives "natives-windows-32" and "natives-windows-64". A classifier
  // without the placeholder comes back as the single entry.
  static std::vector<std::string> concrete_classifiers(const std::string& classifier) {
    const std::size_t at = classifier.find("${arch}");
    if (at == std::string::npos) return {classifier};
    std::string for32 = classifier;
    std::string for64 = classifier;
    // The 7 is the length of "${arch}". Both strings are copies of the same text, so the position
    // found once is right for both.
    return {for32.replace(at, 7, "32"), for64.replace(at, 7, "64")};
  }

  // Keeps "${arch}" as it is written, unlike the keys of "classifiers". A launcher fills in 32 or
  // 64 and must then find the result among those keys, so both have to be built from the same
  // list.
  static json::Object natives_map(const std::vector<std::pair<std::string, std::string>>& natives) {
    json::Object map;
    for (const auto& [os, classifier] : natives) map.insert_or_assign(os, classifier);
    return map;
  }

  Builder& b_;
  // Entries in the order in which the methods were called, until take() moves them out.
  json::Array items_;
};

// LWJGL 2 and jinput name their macOS jar "natives-osx". The list for LWJGL 3 below says
// "natives-macos" under the same system key "osx", which is why the two can't be merged.
const std::vector<std::pair<std::string, std::string>> kLwjgl2Natives{
    {"linux", "natives-linux"}, {"osx", "natives-osx"}, {"windows", "natives-windows"}};
const std::vector<std::pair<std::string, std::string>> kLwjgl3Natives{
    {"linux", "natives-linux"}, {"osx", "natives-macos"}, {"windows", "natives-windows"}};
// There is no entry for macOS, although the library that uses this list has no rule against it: a
// launcher there finds the jar but no natives to unpack.
const std::vector<std::pair<std::string, std::string>> kSpeechNatives{{"linux", "natives-linux"},
                                                                      {"windows", "natives-windows"}};
// No Linux entry is needed, since the library that uses this list is ruled out there by
// Systems::NotLinux.
const std::vector<std::pair<std::string, std::string>> kTwitchNatives{{"osx", "natives-osx"},
                                                                      {"windows", "natives-windows-${arch}"}};
const std::vector<std::pair<std::string, std::string>> kTwitchExternalNatives{{"windows", "natives-windows-${arch}"}};

// The older form of the game's arguments is one string, split at spaces, with placeholders that
// the launcher fills. A value that contains spaces must therefore be put in after the split.
const char* const kLegacyArguments =
    "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} "
    "--assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties "
    "${user_properties} --userType ${user_type}";

// Adds libraries that have no rules and come from the default site, in the order given. Their
// markers go onto the expected class path in that same order.
void plain_libraries(Libraries& libraries, std::initializer_list<const char*> coordinates) {
  for (const char* coordinate : coordinates) libraries.artifact(coordinate);
}

// The LWJGL 2 and input natives of the game up to 1.12.
void lwjgl2(Libraries& l, std::string_view version, std::string_view mac_version) {
  // The same artifacts appear twice, at one version for macOS and at another for the rest. They
  // share a class path key, so the rules keep them apart: on Linux the OnlyOsx ones are never
  // noted and can't replace the first version. The platform libraries add natives but no class
  // path entry.
  l.artifact(fmt::format("org.lwjgl.lwjgl:lwjgl:{}", version), Systems::NotOsx)
      .artifact(fmt::format("org.lwjgl.lwjgl:lwjgl_util:{}", version), Systems::NotOsx)
      .natives_only(fmt::format("org.lwjgl.lwjgl:lwjgl-platform:{}", version), Systems::NotOsx, kLwjgl2Natives)
      .artifact(fmt::format("org.lwjgl.lwjgl:lwjgl:{}", mac_version), Systems::OnlyOsx)
      .artifact(fmt::format("org.lwjgl.lwjgl:lwjgl_util:{}", mac_version), Systems::OnlyOsx)
      .natives_only(fmt::format("org.lwjgl.lwjgl:lwjgl-platform:{}", mac_version), Systems::OnlyOsx, kLwjgl2Natives)
      .artifact("net.java.jinput:jinput:2.0.5")
      .artifact("net.java.jutils:jutils:1.0.0")
      .natives_only("net.java.jinput:jinput-platform:2.0.5", Systems::All, kLwjgl2Natives);
}

// The LWJGL 3 of 1.13 to 1.18: a jar and natives as classifiers per module.
void lwjgl32(Libraries& l) {
  // Each of the seven modules is listed at 3.2.2 for the other systems and at 3.2.1 for macOS.
  // Only the 3.2.2 jar is expected on Linux, so the second call leaves the marker of the first in
  // place.
  for (const char* module : {"lwjgl", "lwjgl-jemalloc", "lwjgl-openal", "lwjgl-opengl", "lwjgl-glfw", "lwjgl-stb",
                             "lwjgl-tinyfd"}) {
    l.classified(fmt::format("org.lwjgl:{}:3.2.2", module), Systems::NotOsx, kLwjgl3Natives);
    l.classified(fmt::format("org.lwjgl:{}:3.2.1", module), Systems::OnlyOsx, kLwjgl3Natives);
  }
}

// The LWJGL 3.3 of 1.19 and later: natives as libraries of their own.
void lwjgl33(Libraries& l, std::string_view version) {
  // Eight modules with a main jar and seven natives libraries each make 64 entries in the JSON, of
  // which 16 are expected on the class path.
  for (const char* module : {"lwjgl", "lwjgl-freetype", "lwjgl-glfw", "lwjgl-jemalloc", "lwjgl-openal",
                             "lwjgl-opengl", "lwjgl-stb", "lwjgl-tinyfd"}) {
    l.split(fmt::format("org.lwjgl:{}:{}", module, version));
  }
}

json::Object java_version(int major) {
  // Major version 8 and 17 have component names of their own, and any other number gets the last
  // one. The callers here pass 8, 17 and 21.
  return json::Object{{"component", major == 8 ? "jre-legacy" : major == 17 ? "java-runtime-gamma" : "java-runtime-delta"},
                      {"majorVersion", major}};
}

// The common parts of a vanilla description.
json::Object vanilla(Builder& b, const std::string& id, std::string_view assets, int java, json::Array libraries) {
  // The client jar carries the probe classes, so the vanilla main class named below can be found
  // in it.
  const std::string client = b.jar(fmt::format("client {}", id), {}, true);
  // The path contains the jar's own SHA-1, so the jar has to be built before its address can be
  // formed.
  json::Value client_download =
      b.download("piston-data.mojang.com", fmt::format("v1/objects/{}/client.jar", sha1_hex(client)), client, false);
  // The callers fill the library list before they call this function, so the client comes after
  // the vanilla libraries on the class path. A loader's own libraries are added later and come
  // after the client, unless they replace an entry.
  b.on_classpath(fmt::format("net.minecraft:client:{}", id), fmt::format("client {}", id));
  const std::string log_config = "<Configuration status=\"WARN\"/>\n";
  json::Value log_file = b.download("piston-data.mojang.com", "v1/objects/log/client-1.12.xml", log_config, false);
  // The logging file needs an "id" that download() doesn't write, so it is added to the finished
  // object. object_if() can be dereferenced because download() returns an object.
  log_file.object_if()->insert_or_assign("id", "client-1.12.xml");
  // The asset index is described here but not put on the host: its hash is that of the index name
  // and its sizes are fixed numbers. The library list and the two download objects are moved in,
  // so they must not be used afterwards.
  return json::Object{
      {"id", id},
      {"type", "release"},
      {"time", "2023-06-12T13:25:51+00:00"},
      {"releaseTime", "2023-06-12T13:25:51+00:00"},
      {"minimumLauncherVersion", 21},
      {"complianceLevel", 1},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"assets", std::string(assets)},
      {"assetIndex",
       json::Object{{"id", std::string(assets)},
                    {"sha1", sha1_hex(assets)},
                    {"size", 1024},
                    {"totalSize", 1 << 20},
                    {"url", fmt::format("https://piston-meta.mojang.com/v1/packages/{}.json", assets)}}},
      {"downloads", json::Object{{"client", std::move(client_download)}}},
      {"javaVersion", java_version(java)},
      {"libraries", std::move(libraries)},
      {"logging", json::Object{{"client", json::Object{{"argument", "-Dlog4j.configurationFile=${path}"},
                                                       {"file", std::move(log_file)},
                                                       {"type", "log4j2-xml"}}}}}};
}

// Makes one conditional argument. The value may be a single string or an array of strings, and
// both forms are used below, so a reader of the description has to handle both.
json::Value rule_value(json::Value rules, json::Value value) {
  return json::Object{{"rules", std::move(rules)}, {"value", std::move(value)}};
}
// The feature's name becomes the key, so the rule holds when the launcher reports that feature as
// true.
json::Value feature_rule(const char* feature) {
  return json::Array{json::Object{{"action", "allow"}, {"features", json::Object{{feature, true}}}}};
}
// Takes an object instead of a name because the conditions vary: the name alone, the name with a
// version pattern, or just the architecture.
json::Value os_rule(json::Object os) { return json::Array{json::Object{{"action", "allow"}, {"os", std::move(os)}}}; }

// "arguments" of 1.13 and later; `current` adds what 1.19 and later pass.
json::Object arguments(bool current) {
  // Names and values are separate entries here, so a flag must be followed directly by its value.
  // Unlike in the older single string, a value with spaces stays one argument.
  json::Array game{"--username",    "${auth_player_name}",  "--version",   "${version_name}",
                   "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
                   "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
                   "--accessToken", "${auth_access_token}", "--clientId",  "${clientid}",
                   "--xuid",        "${auth_xuid}",         "--userType",  "${user_type}",
                   "--versionType", "${version_type}"};
  // A flag without a value is given as a bare string, while flags with values come as arrays, so
  // the list covers both shapes.
  game.push_back(rule_value(feature_rule("is_demo_user"), "--demo"));
  game.push_back(rule_value(feature_rule("has_custom_resolution"),
                            json::Array{"--width", "${resolution_width}", "--height", "${resolution_height}"}));
  if (current) {
    game.push_back(rule_value(feature_rule("has_quick_plays_support"), json::Array{"--quickPlayPath", "${quickPlayPath}"}));
    game.push_back(rule_value(feature_rule("is_quick_play_singleplayer"),
                              json::Array{"--quickPlaySingleplayer", "${quickPlaySingleplayer}"}));
    game.push_back(rule_value(feature_rule("is_quick_play_multiplayer"),
                              json::Array{"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}));
    game.push_back(
        rule_value(feature_rule("is_quick_play_realms"), json::Array{"--quickPlayRealms", "${quickPlayRealms}"}));
  }
  // Plain strings and rule objects stand in one array. The "version" condition is a regular
  // expression: after the C++ escape it reads ^10\. and so matches versions that begin with "10."
  // but not "100".
  json::Array jvm{
      rule_value(os_rule(json::Object{{"name", "osx"}}), json::Array{"-XstartOnFirstThread"}),
      rule_value(os_rule(json::Object{{"name", "windows"}}),
                 "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"),
      rule_value(os_rule(json::Object{{"name", "windows"}, {"version", "^10\\."}}),
                 json::Array{"-Dos.name=Windows 10", "-Dos.version=10.0"}),
      rule_value(os_rule(json::Object{{"arch", "x86"}}), "-Xss1M"),
      "-Djava.library.path=${natives_directory}"};
  // These properties have to stand before the class path arguments, which are added last.
  if (current) {
    jvm.push_back("-Djna.tmpdir=${natives_directory}");
    jvm.push_back("-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}");
    jvm.push_back("-Dio.netty.native.workdir=${natives_directory}");
  }
  // "-cp" and "${classpath}" are two arguments that must stay neighbours, in this order, because
  // Java takes the argument after "-cp" as the class path.
  for (const char* option : {"-Dminecraft.launcher.brand=${launcher_name}",
                             "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"}) {
    jvm.push_back(option);
  }
  return json::Object{{"game", std::move(game)}, {"jvm", std::move(jvm)}};
}

// The order of the calls is the order of the libraries in the JSON and on the class path: first
// the plain ones, then LWJGL 2, then the rest. The client jar follows when vanilla() runs.
json::Object vanilla_1_7_10(Builder& b) {
  Libraries l(b);
  plain_libraries(l, {"com.mojang:netty:1.8.8", "com.mojang:realms:1.3.5", "org.apache.commons:commons-compress:1.8.1",
                      "org.apache.httpcomponents:httpclient:4.3.3", "commons-logging:commons-logging:1.1.3",
                      "org.apache.httpcomponents:httpcore:4.3.2", "java3d:vecmath:1.3.1", "net.sf.trove4j:trove4j:3.0.3",
                      "com.ibm.icu:icu4j-core-mojang:51.2", "net.sf.jopt-simple:jopt-simple:4.5",
                      "com.paulscode:codecjorbis:20101023", "com.paulscode:codecwav:20101023",
                      "com.paulscode:libraryjavasound:20101123", "com.paulscode:librarylwjglopenal:20100824",
                      "com.paulscode:soundsystem:20120107", "io.netty:netty-all:4.0.10.Final",
                      "com.google.guava:guava:15.0", "org.apache.commons:commons-lang3:3.1", "commons-io:commons-io:2.4",
                      "commons-codec:commons-codec:1.9"});
  lwjgl2(l, "2.9.1", "2.9.1-nightly-20130708-debug3");
  plain_libraries(l, {"com.google.code.gson:gson:2.2.4", "com.mojang:authlib:1.5.21",
                      "org.apache.logging.log4j:log4j-api:2.0-beta9", "org.apache.logging.log4j:log4j-core:2.0-beta9",
                      "tv.twitch:twitch:5.16"});
  // Neither library applies to Linux. They are there so that a launcher has to obey the rules, and
  // to bring in the "${arch}" placeholder.
  l.natives_only("tv.twitch:twitch-platform:5.16", Systems::NotLinux, kTwitchNatives)
      .natives_only("tv.twitch:twitch-external-platform:4.5", Systems::OnlyWindows, kTwitchExternalNatives);
  // The asset index has the same name as the version here. The other vanilla functions pass a
  // different name, so the two must not be taken for one value.
  json::Object d = vanilla(b, "1.7.10", "1.7.10", 8, l.take());
  d.insert_or_assign("minecraftArguments", kLegacyArguments);
  return d;
}

json::Object vanilla_1_8_9(Builder& b) {
  Libraries l(b);
  plain_libraries(l, {"oshi-project:oshi-core:1.1", "net.java.dev.jna:jna:3.4.0", "net.java.dev.jna:platform:3.4.0",
                      "com.ibm.icu:icu4j-core-mojang:51.2", "net.sf.jopt-simple:jopt-simple:4.6",
                      "com.paulscode:codecjorbis:20101023", "com.paulscode:codecwav:20101023",
                      "com.paulscode:libraryjavasound:20101123", "com.paulscode:librarylwjglopenal:20100824",
                      "com.paulscode:soundsystem:20120107", "io.netty:netty-all:4.0.23.Final",
                      "com.google.guava:guava:17.0", "org.apache.commons:commons-lang3:3.3.2",
                      "commons-io:commons-io:2.4", "commons-codec:commons-codec:1.9", "com.google.code.gson:gson:2.2.4",
                      "com.mojang:authlib:1.5.21", "com.mojang:realms:1.7.59",
                      "org.apache.commons:commons-compress:1.8.1", "org.apache.httpcomponents:httpclient:4.3.3",
                      "commons-logging:commons-logging:1.1.3", "org.apache.httpcomponents:httpcore:4.3.2",
                      "org.apache.logging.log4j:log4j-api:2.0-beta9", "org.apache.logging.log4j:log4j-core:2.0-beta9"});
  lwjgl2(l, "2.9.4-nightly-20150209", "2.9.2-nightly-20140822");
  l.artifact("tv.twitch:twitch:6.5")
      .natives_only("tv.twitch:twitch-platform:6.5", Systems::NotLinux, kTwitchNatives)
      .natives_only("tv.twitch:twitch-external-platform:4.5", Systems::OnlyWindows, kTwitchExternalNatives);
  // The version is "1.8.9" but its asset index is "1.8". A launcher that used the version's id to
  // find the assets would ask for the wrong index.
  json::Object d = vanilla(b, "1.8.9", "1.8", 8, l.take());
  d.insert_or_assign("minecraftArguments", kLegacyArguments);
  return d;
}

json::Object vanilla_1_12_2(Builder& b) {
  Libraries l(b);
  plain_libraries(l, {"com.mojang:patchy:1.3.9", "oshi-project:oshi-core:1.1", "net.java.dev.jna:jna:4.4.0",
                      "net.java.dev.jna:platform:3.4.0", "com.ibm.icu:icu4j-core-mojang:51.2",
                      "net.sf.jopt-simple:jopt-simple:5.0.3", "com.paulscode:codecjorbis:20101023",
                      "com.paulscode:codecwav:20101023", "com.paulscode:libraryjavasound:20101123",
                      "com.paulscode:librarylwjglopenal:20100824", "com.paulscode:soundsystem:20120107",
                      "io.netty:netty-all:4.1.9.Final", "com.google.guava:guava:21.0",
                      "org.apache.commons:commons-lang3:3.5", "commons-io:commons-io:2.5",
                      "commons-codec:commons-codec:1.10", "com.google.code.gson:gson:2.8.0",
                      "com.mojang:authlib:1.5.25", "com.mojang:realms:1.10.22",
                      "org.apache.commons:commons-compress:1.8.1", "org.apache.httpcomponents:httpclient:4.3.3",
                      "commons-logging:commons-logging:1.1.3", "org.apache.httpcomponents:httpcore:4.3.2",
                      "it.unimi.dsi:fastutil:7.1.0", "org.apache.logging.log4j:log4j-api:2.8.1",
                      "org.apache.logging.log4j:log4j-core:2.8.1"});
  lwjgl2(l, "2.9.4-nightly-20150209", "2.9.2-nightly-20140822");
  // The main jar of text2speech applies to each system and is expected on the class path, while
  // its natives exist for Linux and Windows. The bridge library after it is for macOS alone and
  // adds no entry.
  l.classified("com.mojang:text2speech:1.10.3", Systems::All, kSpeechNatives)
      .artifact("ca.weblite:java-objc-bridge:1.0.0", Systems::OnlyOsx);
  json::Object d = vanilla(b, "1.12.2", "1.12", 8, l.take());
  // The constant is a C string, so it is turned into a std::string before the text is added. The
  // space at the front of the addition separates it from the last argument.
  d.insert_or_assign("minecraftArguments", std::string(kLegacyArguments) + " --versionType ${version_type}");
  return d;
}

// From here on the vanilla versions use "arguments" in place of "minecraftArguments". This one
// combines the newer form with Java 8 and with natives that are still given as classifiers.
json::Object vanilla_1_16_5(Builder& b) {
  Libraries l(b);
  plain_libraries(l, {"com.mojang:patchy:1.3.9", "oshi-project:oshi-core:1.1", "net.java.dev.jna:jna:4.4.0",
                      "net.java.dev.jna:platform:3.4.0", "com.ibm.icu:icu4j:66.1", "com.mojang:javabridge:1.0.22",
                      "net.sf.jopt-simple:jopt-simple:5.0.3", "io.netty:netty-all:4.1.25.Final",
                      "com.google.guava:guava:21.0", "org.apache.commons:commons-lang3:3.5", "commons-io:commons-io:2.5",
                      "commons-codec:commons-codec:1.10", "net.java.jinput:jinput:2.0.5",
                      "net.java.jutils:jutils:1.0.0", "com.mojang:brigadier:1.0.17",
                      "com.mojang:datafixerupper:4.0.26", "com.google.code.gson:gson:2.8.0",
                      "com.mojang:authlib:2.1.28", "org.apache.commons:commons-compress:1.8.1",
                      "org.apache.httpcomponents:httpclient:4.3.3", "commons-logging:commons-logging:1.1.3",
                      "org.apache.httpcomponents:httpcore:4.3.2", "it.unimi.dsi:fastutil:8.2.1",
                      "org.apache.logging.log4j:log4j-api:2.8.1", "org.apache.logging.log4j:log4j-core:2.8.1"});
  lwjgl32(l);
  l.classified("com.mojang:text2speech:1.11.3", Systems::All, kSpeechNatives)
      .artifact("ca.weblite:java-objc-bridge:1.0.0", Systems::OnlyOsx);
  json::Object d = vanilla(b, "1.16.5", "1.16", 8, l.take());
  d.insert_or_assign("arguments", arguments(false));
  return d;
}

// Differs in form from 1.16.5 mainly in asking for Java 17; the natives still come as classifiers
// and the newer arguments are left out.
json::Object vanilla_1_18_2(Builder& b) {
  Libraries l(b);
  plain_libraries(l, {"com.mojang:blocklist:1.0.10", "com.mojang:patchy:2.2.10", "com.github.oshi:oshi-core:5.8.5",
                      "net.java.dev.jna:jna:5.10.0", "net.java.dev.jna:jna-platform:5.10.0",
                      "org.slf4j:slf4j-api:1.8.0-beta4", "org.apache.logging.log4j:log4j-slf4j18-impl:2.17.0",
                      "com.ibm.icu:icu4j:70.1", "com.mojang:javabridge:1.2.24", "net.sf.jopt-simple:jopt-simple:5.0.4",
                      "io.netty:netty-all:4.1.68.Final", "com.google.guava:failureaccess:1.0.1",
                      "com.google.guava:guava:31.0.1-jre", "org.apache.commons:commons-lang3:3.12.0",
                      "commons-io:commons-io:2.11.0", "commons-codec:commons-codec:1.15",
                      "com.mojang:brigadier:1.0.18", "com.mojang:datafixerupper:4.1.27",
                      "com.google.code.gson:gson:2.8.8", "com.mojang:authlib:3.3.39",
                      "org.apache.commons:commons-compress:1.21", "org.apache.httpcomponents:httpclient:4.5.13",
                      "commons-logging:commons-logging:1.2", "org.apache.httpcomponents:httpcore:4.4.14",
                      "it.unimi.dsi:fastutil:8.5.6", "org.apache.logging.log4j:log4j-api:2.17.0",
                      "org.apache.logging.log4j:log4j-core:2.17.0"});
  lwjgl32(l);
  l.classified("com.mojang:text2speech:1.12.4", Systems::All, kSpeechNatives);
  json::Object d = vanilla(b, "1.18.2", "1.18", 17, l.take());
  d.insert_or_assign("arguments", arguments(false));
  return d;
}

// 1.20.1 and 1.21 (and 1.21.1): the current form.
json::Object vanilla_current(Builder& b, const std::string& id) {
  // Anything but "1.20.1" counts as the newer set, so "1.21" and "1.21.1" get the same libraries,
  // asset index and Java version. They differ in their id and in the client jar, whose marker
  // contains that id.
  const bool v121 = id != "1.20.1";
  Libraries l(b);
  const std::string netty = v121 ? "4.1.97.Final" : "4.1.82.Final";
  // Both sides of each choice are at the same position in the list, so the class path order
  // doesn't depend on the version. The library text2speech is a plain jar here, with no natives of
  // its own.
  plain_libraries(
      l, {v121 ? "com.github.oshi:oshi-core:6.4.10" : "com.github.oshi:oshi-core:6.2.2",
          v121 ? "com.google.code.gson:gson:2.10.1" : "com.google.code.gson:gson:2.10",
          "com.google.guava:failureaccess:1.0.1", v121 ? "com.google.guava:guava:32.1.2-jre" : "com.google.guava:guava:31.1-jre",
          v121 ? "com.ibm.icu:icu4j:73.2" : "com.ibm.icu:icu4j:71.1", v121 ? "com.mojang:authlib:6.0.54" : "com.mojang:authlib:4.0.43",
          "com.mojang:blocklist:1.0.10", v121 ? "com.mojang:brigadier:1.2.9" : "com.mojang:brigadier:1.1.8",
          v121 ? "com.mojang:datafixerupper:8.0.16" : "com.mojang:datafixerupper:6.0.8",
          v121 ? "com.mojang:logging:1.2.7" : "com.mojang:logging:1.1.1", "com.mojang:patchy:2.2.10",
          "com.mojang:text2speech:1.17.9", "commons-codec:commons-codec:1.15", "commons-io:commons-io:2.11.0",
          "commons-logging:commons-logging:1.2"});
  for (const char* module : {"netty-buffer", "netty-codec", "netty-common", "netty-handler", "netty-resolver",
                             "netty-transport", "netty-transport-classes-epoll", "netty-transport-native-unix-common"}) {
    l.artifact(fmt::format("io.netty:{}:{}", module, netty));
  }
  // A jar with a classifier that does belong on the Linux class path. It has its own key, and its
  // path passes names_another_system because "x86" is followed by an underscore and not by a dot.
  l.artifact(fmt::format("io.netty:netty-transport-native-epoll:{}:linux-x86_64", netty), Systems::OnlyLinux);
  plain_libraries(l, {"it.unimi.dsi:fastutil:8.5.12", v121 ? "net.java.dev.jna:jna:5.14.0" : "net.java.dev.jna:jna:5.12.1",
                      v121 ? "net.java.dev.jna:jna-platform:5.14.0" : "net.java.dev.jna:jna-platform:5.12.1",
                      "net.sf.jopt-simple:jopt-simple:5.0.4", "org.apache.commons:commons-compress:1.21",
                      "org.apache.commons:commons-lang3:3.12.0", "org.apache.httpcomponents:httpclient:4.5.13",
                      "org.apache.httpcomponents:httpcore:4.4.15", "org.apache.logging.log4j:log4j-api:2.19.0",
                      "org.apache.logging.log4j:log4j-core:2.19.0", "org.apache.logging.log4j:log4j-slf4j2-impl:2.19.0",
                      "org.joml:joml:1.10.5", "org.slf4j:slf4j-api:2.0.1"});
  lwjgl33(l, v121 ? "3.3.3" : "3.3.1");
  // Both choices follow the version: asset index "17" with Java 21 for the newer set, and index
  // "5" with Java 17 for 1.20.1.
  json::Object d = vanilla(b, id, v121 ? "17" : "5", v121 ? 21 : 17, l.take());
  d.insert_or_assign("arguments", arguments(true));
  return d;
}

// Makes the frame of a loader's description. It has no client download, asset index, Java version
// or logging of its own; those have to come from the description named in "inheritsFrom", so the
// parent must be served as well.
json::Object child(const std::string& id, const std::string& parent, const std::string& main_class,
                   json::Array libraries) {
  return json::Object{{"id", id},
                      {"inheritsFrom", parent},
                      {"type", "release"},
                      {"time", "2024-05-01T10:00:00+00:00"},
                      {"releaseTime", "2024-05-01T10:00:00+00:00"},
                      {"mainClass", main_class},
                      {"libraries", std::move(libraries)}};
}

constexpr std::string_view kFabricMaven = "maven.fabricmc.net";
// A site may include folders below the host name. It must not end in a slash, because download()
// and site_url() add one themselves.
constexpr std::string_view kQuiltMaven = "maven.quiltmc.org/repository/release";
constexpr std::string_view kForgeMaven = "maven.minecraftforge.net";
constexpr std::string_view kNeoForgeMaven = "maven.neoforged.net/releases";

json::Object fabric(Builder& b) {
  Libraries l(b);
  for (const char* asm_module : {"asm", "asm-analysis", "asm-commons", "asm-tree", "asm-util"}) {
    l.maven(fmt::format("org.ow2.asm:{}:9.6", asm_module), kFabricMaven);
  }
  l.maven("net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", kFabricMaven)
      .maven("net.fabricmc:intermediary:1.20.1", kFabricMaven)
      .maven("net.fabricmc:fabric-loader:0.15.11", kFabricMaven, true);
  json::Object d = child("fabric-loader-0.15.11-1.20.1", "1.20.1", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                         l.take());
  // The value has a space in front of the class name and another behind it. It is one argument all
  // the same, so a launcher that splits or trims the entries would change it.
  d.insert_or_assign("arguments",
                     json::Object{{"game", json::Array{}}, {"jvm", json::Array{"-DFabricMcEmu= net.minecraft.client.main.Main "}}});
  return d;
}

// Mixes two repositories in one description, so a launcher has to take the address from each
// library and can't assume one for the whole list.
json::Object quilt(Builder& b) {
  Libraries l(b);
  l.maven("net.fabricmc:tiny-mappings-parser:0.3.0+build.17", kFabricMaven)
      .maven("net.fabricmc:sponge-mixin:0.12.5+mixin.0.8.5", kFabricMaven)
      .maven("net.fabricmc:tiny-remapper:0.8.6", kFabricMaven)
      .maven("net.fabricmc:access-widener:2.1.0", kFabricMaven)
      .maven("org.quiltmc:quilt-json5:1.0.4+final", kQuiltMaven);
  for (const char* asm_module : {"asm", "asm-analysis", "asm-commons", "asm-tree", "asm-util"}) {
    l.maven(fmt::format("org.ow2.asm:{}:9.6", asm_module), kFabricMaven);
  }
  l.maven("org.quiltmc:quilt-config:1.1.0-beta.3", kQuiltMaven)
      .maven("org.quiltmc:hashed:1.20.1", kQuiltMaven)
      .maven("org.quiltmc:quilt-loader:0.26.0", kQuiltMaven, true);
  json::Object d = child("quilt-loader-0.26.0-1.20.1", "1.20.1", "org.quiltmc.loader.impl.launch.knot.KnotClient",
                         l.take());
  // There is no "jvm" key at all, unlike in the Fabric description with its filled one, so a
  // reader must accept that a list is missing.
  d.insert_or_assign("arguments", json::Object{{"game", json::Array{}}});
  return d;
}

json::Object forge_1_12_2(Builder& b) {
  Libraries l(b);
  // The first two libraries come from the loader's repository and the third from the default site.
  // That third one carries the probe classes, since the main class of this description is the one
  // in launchwrapper.
  l.artifact("net.minecraftforge:forge:1.12.2-14.23.5.2860", Systems::All, kForgeMaven)
      .artifact("org.ow2.asm:asm-debug-all:5.2", Systems::All, kForgeMaven)
      .artifact("net.minecraft:launchwrapper:1.12", Systems::All, kMojangLibraries, true);
  // Several of these meet libraries of the parent. The two log4j jars at 2.15.0 take the places of
  // the 2.8.1 ones, and jopt-simple 5.0.3 is the same version as the parent's, so it remains a
  // single entry.
  for (const char* coordinate :
       {"org.jline:jline:3.5.1", "com.typesafe.akka:akka-actor_2.11:2.3.3", "com.typesafe:config:1.2.1",
        "org.scala-lang:scala-actors-migration_2.11:1.1.0", "org.scala-lang:scala-compiler:2.11.1",
        "org.scala-lang.plugins:scala-continuations-library_2.11:1.0.2",
        "org.scala-lang.plugins:scala-continuations-plugin_2.11.1:1.0.2", "org.scala-lang:scala-library:2.11.1",
        "org.scala-lang.modules:scala-parser-combinators_2.11:1.0.1", "org.scala-lang:scala-reflect:2.11.1",
        "org.scala-lang.modules:scala-swing_2.11:1.0.1", "org.scala-lang.modules:scala-xml_2.11:1.0.2",
        "lzma:lzma:0.0.1", "java3d:vecmath:1.5.2", "net.sf.trove4j:trove4j:3.0.3",
        "org.apache.maven:maven-artifact:3.5.3", "net.sf.jopt-simple:jopt-simple:5.0.3",
        "org.apache.logging.log4j:log4j-api:2.15.0", "org.apache.logging.log4j:log4j-core:2.15.0"}) {
    l.artifact(coordinate, Systems::All, kForgeMaven);
  }
  json::Object d = child("1.12.2-forge-14.23.5.2860", "1.12.2", "net.minecraft.launchwrapper.Launch", l.take());
  // The string repeats the parent's arguments and then adds "--tweakClass". It also fixes the
  // version type to "Forge", where the parent has a placeholder.
  d.insert_or_assign("minecraftArguments",
                     "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
                     "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken "
                     "${auth_access_token} --userType ${user_type} --tweakClass "
                     "net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge");
  return d;
}

// The module path of a loader on the module layer, as its installer writes it.
std::string module_path(const std::vector<std::string>& coordinates) {
  // Joins the paths with a placeholder, since the separator is a colon on Linux and a semicolon on
  // Windows and is known only to the launcher. It is put before each path but the first, so one
  // coordinate gives no separator and an empty list gives an empty string.
  std::string path;
  for (const std::string& coordinate : coordinates) {
    if (!path.empty()) path += "${classpath_separator}";
    path += "${library_directory}/" + *core::maven_path(coordinate);
  }
  return path;
}

// Builds the JVM arguments that the two loaders on the module path share. They differ in the
// ignore list, the module path and the one argument about merged modules that depends on `forge`.
json::Array module_layer_jvm(const std::string& ignore_list, const std::vector<std::string>& on_module_path,
                             bool forge) {
  json::Array jvm{"-Djava.net.preferIPv6Addresses=system", "-DignoreList=" + ignore_list};
  if (forge) jvm.push_back("-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar");
  // A loop over a braced list needs one element type, so the literals are wrapped to match the
  // string that module_path returns. Options and values are separate arguments: "-p" must be
  // followed at once by the path, and each "--add-opens" or "--add-exports" by its own value.
  for (const std::string& option :
       {std::string("-DlibraryDirectory=${library_directory}"), std::string("-p"), module_path(on_module_path),
        std::string("--add-modules"), std::string("ALL-MODULE-PATH"), std::string("--add-opens"),
        std::string("java.base/java.util.jar=cpw.mods.securejarhandler"), std::string("--add-opens"),
        std::string("java.base/java.lang.invoke=cpw.mods.securejarhandler"), std::string("--add-exports"),
        std::string("java.base/sun.security.util=cpw.mods.securejarhandler"), std::string("--add-exports"),
        std::string("jdk.naming.dns/com.sun.jndi.dns=java.naming")}) {
    jvm.push_back(option);
  }
  return jvm;
}

json::Object forge_1_20_1(Builder& b) {
  Libraries l(b);
  // The module name is needed because the "--add-opens" and "--add-exports" arguments name this
  // module as their target. From the file name Java would derive "securejarhandler", and those
  // arguments would then refer to a module that doesn't exist.
  l.artifact("cpw.mods:securejarhandler:2.1.10", Systems::All, kForgeMaven, false, "cpw.mods.securejarhandler");
  for (const char* asm_module : {"asm", "asm-commons", "asm-tree", "asm-util", "asm-analysis"}) {
    l.artifact(fmt::format("org.ow2.asm:{}:9.5", asm_module), Systems::All, kForgeMaven);
  }
  for (const char* coordinate :
       {"net.minecraftforge:accesstransformers:8.0.4", "org.antlr:antlr4-runtime:4.9.1",
        "net.minecraftforge:eventbus:6.0.5", "net.minecraftforge:forgespi:7.0.1", "net.minecraftforge:coremods:5.0.1",
        "cpw.mods:modlauncher:10.0.9", "net.minecraftforge:unsafe:0.2.0", "net.minecraftforge:mergetool:1.1.5:api",
        "com.electronwill.night-config:core:3.6.4", "com.electronwill.night-config:toml:3.6.4",
        "org.apache.maven:maven-artifact:3.8.5", "net.jodah:typetools:0.6.3",
        "net.minecrell:terminalconsoleappender:1.2.0", "org.jline:jline-reader:3.12.1",
        "org.jline:jline-terminal:3.12.1", "org.spongepowered:mixin:0.8.5", "org.openjdk.nashorn:nashorn-core:15.3",
        "net.minecraftforge:JarJarSelector:0.3.19", "net.minecraftforge:JarJarMetadata:0.3.19"}) {
    l.artifact(coordinate, Systems::All, kForgeMaven);
  }
  // This jar holds the main class, so it carries the probe classes, and it also has a module name
  // because it is on the module path as well as in the library list.
  l.artifact("cpw.mods:bootstraplauncher:1.1.2", Systems::All, kForgeMaven, true, "cpw.mods.bootstraplauncher")
      .artifact("net.minecraftforge:JarJarFileSystems:0.3.19", Systems::All, kForgeMaven)
      .artifact("net.minecraftforge:fmlloader:1.20.1-47.2.0", Systems::All, kForgeMaven)
      .artifact("net.minecraftforge:fmlearlydisplay:1.20.1-47.2.0", Systems::All, kForgeMaven);
  json::Object d = child("1.20.1-forge-47.2.0", "1.20.1", "cpw.mods.bootstraplauncher.BootstrapLauncher", l.take());
  // Each coordinate passed for the module path must also be in the library list above at the same
  // version. The path is built from the coordinate alone, so a changed version in one place would
  // point at a jar that isn't installed.
  d.insert_or_assign(
      "arguments",
      json::Object{
          {"game", json::Array{"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0", "--fml.mcVersion",
                               "1.20.1", "--fml.forgeGroup", "net.minecraftforge", "--fml.mcpVersion",
                               "20230612.114412"}},
          {"jvm", module_layer_jvm("bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,asm,"
                                   "JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,"
                                   "forge-,${version_name}.jar",
                                   {"cpw.mods:bootstraplauncher:1.1.2", "cpw.mods:securejarhandler:2.1.10",
                                    "org.ow2.asm:asm-commons:9.5", "org.ow2.asm:asm-util:9.5",
                                    "org.ow2.asm:asm-analysis:9.5", "org.ow2.asm:asm-tree:9.5",
                                    "org.ow2.asm:asm:9.5", "net.minecraftforge:JarJarFileSystems:0.3.19"},
                                   true)}});
  return d;
}

json::Object neoforge_21_1(Builder& b) {
  Libraries l(b);
  for (const char* coordinate :
       {"net.neoforged.fancymodloader:earlydisplay:4.0.31", "net.neoforged.fancymodloader:loader:4.0.31",
        "net.neoforged:accesstransformers:10.0.1", "net.neoforged:bus:8.0.2", "net.neoforged:coremods:7.0.3",
        "cpw.mods:modlauncher:11.0.4", "net.neoforged:mergetool:2.0.0:api", "com.electronwill.night-config:core:3.8.0",
        "com.electronwill.night-config:toml:3.8.0", "org.apache.maven:maven-artifact:3.8.5",
        "net.jodah:typetools:0.6.3", "net.minecrell:terminalconsoleappender:1.3.0",
        "net.fabricmc:sponge-mixin:0.15.2+mixin.0.8.7", "org.openjdk.nashorn:nashorn-core:15.4"}) {
    l.artifact(coordinate, Systems::All, kNeoForgeMaven);
  }
  l.artifact("cpw.mods:securejarhandler:3.0.8", Systems::All, kNeoForgeMaven, false, "cpw.mods.securejarhandler");
  for (const char* asm_module : {"asm", "asm-commons", "asm-tree", "asm-util", "asm-analysis"}) {
    l.artifact(fmt::format("org.ow2.asm:{}:9.7", asm_module), Systems::All, kNeoForgeMaven);
  }
  // The last library has the classifier "universal", which is part of its key and its file name
  // but brings in no native files.
  l.artifact("cpw.mods:bootstraplauncher:2.0.2", Systems::All, kNeoForgeMaven, true, "cpw.mods.bootstraplauncher")
      .artifact("net.neoforged:JarJarFileSystems:0.4.1", Systems::All, kNeoForgeMaven)
      .artifact("net.neoforged:neoforge:21.1.77:universal", Systems::All, kNeoForgeMaven);
  // The parent is "1.21.1", not "1.21". No test case launches that version by itself, so this is
  // the use for which description_of accepts it.
  json::Object d = child("neoforge-21.1.77", "1.21.1", "cpw.mods.bootstraplauncher.BootstrapLauncher", l.take());
  // As with Forge, the eight coordinates of the module path repeat libraries from above and must
  // keep the same versions. The last argument is false, so the one about merged modules is left
  // out.
  d.insert_or_assign(
      "arguments",
      json::Object{{"game", json::Array{"--fml.neoForgeVersion", "21.1.77", "--fml.fmlVersion", "4.0.31",
                                        "--fml.mcVersion", "1.21.1", "--fml.neoFormVersion", "20240808.144430",
                                        "--launchTarget", "forgeclient"}},
                   {"jvm", module_layer_jvm("securejarhandler-,asm-,bootstraplauncher-,JarJarFileSystems-,"
                                            "transformerdiscovery-,${version_name}.jar",
                                            {"cpw.mods:securejarhandler:3.0.8", "org.ow2.asm:asm-commons:9.7",
                                             "org.ow2.asm:asm-util:9.7", "org.ow2.asm:asm-analysis:9.7",
                                             "org.ow2.asm:asm-tree:9.7", "org.ow2.asm:asm:9.7",
                                             "cpw.mods:bootstraplauncher:2.0.2", "net.neoforged:JarJarFileSystems:0.4.1"},
                                            false)}});
  return d;
}

// Besides returning the JSON, a call puts the jars on the host and adds to the class path, so it
// should be made once for each id and in chain order.
json::Object description_of(Builder& b, const std::string& id) {
  if (id == "1.7.10") return vanilla_1_7_10(b);
  if (id == "1.8.9") return vanilla_1_8_9(b);
  if (id == "1.12.2") return vanilla_1_12_2(b);
  if (id == "1.16.5") return vanilla_1_16_5(b);
  if (id == "1.18.2") return vanilla_1_18_2(b);
  if (id == "1.20.1" || id == "1.21" || id == "1.21.1") return vanilla_current(b, id);
  // Just the beginning is compared for Fabric and Quilt, and the description that comes back has a
  // fixed id and parent. A new loader version in the test cases therefore needs a change in
  // fabric() or quilt() as well.
  if (id.starts_with("fabric-loader-")) return fabric(b);
  if (id.starts_with("quilt-loader-")) return quilt(b);
  if (id == "1.12.2-forge-14.23.5.2860") return forge_1_12_2(b);
  if (id == "1.20.1-forge-47.2.0") return forge_1_20_1(b);
  // Takes any id that nothing above matched, so a mistyped id gives the NeoForge description and
  // no error.
  return neoforge_21_1(b);
}

}  // namespace

std::vector<GameDescriptionCase> game_description_cases() {
  // Library names without "lib" and ".so". They must match entries in the table of native_names:
  // "lwjgl64", for example, stands for liblwjgl64.so.
  const std::vector<std::string> lwjgl2_natives{"lwjgl64", "openal64", "jinput-linux64"};
  const std::vector<std::string> lwjgl3_natives{"lwjgl", "glfw", "openal"};
  const std::string main = "net.minecraft.client.main.Main";
  // The values are given by position, so they depend on the order of the fields in
  // GameDescriptionCase; rows that stop early leave the rest at their defaults. The version id
  // must be one that description_of knows, and the main class must repeat the one in that
  // description. Rows whose description asks for Java 17 name "jdk21", just like those that ask
  // for 21.
  return {
      {"Vanilla1_7_10", "", "1.7.10", "1.7.10", {}, main, "jdk8", lwjgl2_natives},
      {"Vanilla1_8_9", "vanilla", "1.8.9", "1.8.9", {}, main, "jdk8", lwjgl2_natives},
      {"Vanilla1_12_2", "", "1.12.2", "1.12.2", {}, main, "jdk8", lwjgl2_natives},
      {"Vanilla1_16_5", "", "1.16.5", "1.16.5", {}, main, "jdk8", lwjgl3_natives},
      {"Vanilla1_18_2", "", "1.18.2", "1.18.2", {}, main, "jdk21", lwjgl3_natives},
      {"Vanilla1_20_1", "", "1.20.1", "1.20.1", {}, main, "jdk21", lwjgl3_natives},
      {"Vanilla1_21", "vanilla", "1.21", "1.21", {}, main, "jdk21", lwjgl3_natives},
      {"Fabric1_20_1", "fabric", "1.20.1", "fabric-loader-0.15.11-1.20.1", {"1.20.1"},
       "net.fabricmc.loader.impl.launch.knot.KnotClient", "jdk21", lwjgl3_natives, "net.fabricmc:fabric-loader:0.15.11"},
      {"Quilt1_20_1", "quilt", "1.20.1", "quilt-loader-0.26.0-1.20.1", {"1.20.1"},
       "org.quiltmc.loader.impl.launch.knot.KnotClient", "jdk21", lwjgl3_natives, "org.quiltmc:quilt-loader:0.26.0"},
      {"Forge1_12_2", "forge", "1.12.2", "1.12.2-forge-14.23.5.2860", {"1.12.2"}, "net.minecraft.launchwrapper.Launch",
       "jdk8", lwjgl2_natives, "net.minecraftforge:forge:1.12.2-14.23.5.2860"},
      {"Forge1_20_1", "forge", "1.20.1", "1.20.1-forge-47.2.0", {"1.20.1"},
       "cpw.mods.bootstraplauncher.BootstrapLauncher", "jdk21", lwjgl3_natives,
       "net.minecraftforge:fmlloader:1.20.1-47.2.0", true},
      {"NeoForge1_21_1", "neoforge", "1.21.1", "neoforge-21.1.77", {"1.21.1"},
       "cpw.mods.bootstraplauncher.BootstrapLauncher", "jdk21", lwjgl3_natives,
       "net.neoforged:neoforge:21.1.77:universal", true},
  };
}

ServedGame serve_game(FileHost& host, const GameDescriptionCase& game, const std::filesystem::path& probe_dir) {
  // One Builder serves the whole chain, so the parent's and the child's libraries end up on one
  // class path.
  Builder b(host, probe_dir);
  // The root first, so that the class path's jars come in the merged order
  // (the parent's libraries before the child's).
  std::vector<std::string> chain = game.parents;
  // The parents are listed from the nearest to the farthest, so they are reversed, and the version
  // itself is added at the end. For Fabric the chain becomes "1.20.1", then
  // "fabric-loader-0.15.11-1.20.1".
  std::reverse(chain.begin(), chain.end());
  chain.push_back(game.version_id);
  json::Array files;
  for (const std::string& id : chain) {
    // The text is made once and used for serving, hashing and measuring. Writing the JSON a second
    // time for one of these could make them disagree if the output ever varied.
    const std::string text = json::to_pretty(json::Value(description_of(b, id)));
    const std::string url = host.put(fmt::format("/piston-meta.mojang.com/v1/packages/{}.json", id), text);
    files.emplace_back(json::Object{{"path", fmt::format("/versions/{}/{}.json", id, id)},
                                    {"url", url},
                                    {"sha256", base::sha256_hex_lower(text)},
                                    {"size", static_cast<std::uint64_t>(text.size())}});
  }
  // The manifest lists the version files and no jars; a launcher learns of the jars by reading the
  // descriptions. Cleanup is switched on for the three folders named as managed.
  const json::Value manifest = json::Object{
      {"version", "1.0.0"},
      {"payload", json::Object{{"files", std::move(files)},
                               {"directory_policy", json::Object{{"cleanup", true},
                                                                 {"managed", json::Array{"versions", "libraries",
                                                                                         "assets"}}}}}}};
  ServedGame served;
  // The manifest is put on the host last, so by the time its address exists, the descriptions and
  // jars it leads to are already there.
  served.manifest_url = host.put(fmt::format("/manifests/{}.json", game.name), json::to_pretty(manifest));
  // This has to follow the loop, because the markers are collected while the descriptions are
  // built.
  served.classpath_markers = b.classpath_markers();
  return served;
}

}  // namespace tessary::testing
