// tessary-devnet: a small sample network on 127.0.0.1 for running and trying
// the launcher on a machine that cannot reach the real network.
//
// It prints the environment that points the launcher at it, one KEY=value
// line per key on standard output, then one line beginning with "#" once it
// serves; it serves until SIGINT or SIGTERM and then exits 0.

#include <fmt/core.h>
#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/termination_signals.hpp"
#include "sample_files.hpp"
#include "sample_game.hpp"
#include "sample_network.hpp"
#include "update_feed.hpp"

namespace {

using namespace tessary::devnet;

// Printed to standard output for --help and to standard error after a wrong argument.
constexpr std::string_view kUsage = R"(usage: tessary-devnet [--port N]

Serves a sample network of the launcher's web API on 127.0.0.1: sign-in with
an optional second factor, registration, the current user, hardware ids,
news, three assemblies and their game servers' live status, the assemblies'
files (manifests, the game's version descriptions, libraries, assets, a game
manifest and optional mods, all with digests), the authentication agent jar
(built at build time), the GML backend's sign-in for the game, a sample game
that all three assemblies play (built at build time, with a Java runtime for
Linux that hands over to this machine's Java): survival with a current version
description, creative as a loader child of a vanilla-style parent, classic
with an old one; and a signed update of the launcher (made with a key of its
own at build time).

  --port N   listen on port N (default: a free port)
  --help     show this text

Standard output: the environment for the launcher, KEY=value lines, then a
line beginning with "#" once the network serves. Stop it with Ctrl+C or
SIGTERM.

Demo accounts:
  demo     password demo-password  (no second factor)
  demo2fa  password demo-password  one-time code 123456
Registered accounts last until the network stops.

Run the launcher against it with scripts/run.
)";

// Writes to standard error, so that a script reading KEY=value lines from standard output never
// takes the usage for them. Returns the exit code for main to pass on: 2 for wrong arguments,
// while 1 means that the port could not be bound.
int fail_usage(std::string_view message) {
  fmt::print(stderr, "tessary-devnet: {}\n\n{}", message, kUsage);
  return 2;
}

}  // namespace

// The order matters here: the port is bound first, the files are then built with that port in
// their addresses, the server starts to listen, and only then is the environment printed. The main
// thread spends the rest of the run waiting for a request to stop.
int main(int argc, char** argv) {
  // Comes before the first thread starts and before anything is printed, so a request sent early
  // is kept for the wait at the end.
  tessary::platform::hold_termination_requests();

  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    }
    if (arg == "--port" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      // The whole value has to be a number: "80x" stops before its end and is refused, "70000"
      // parses but is above 65535, and "-1" parses but is negative. "0" is accepted and means a
      // free port, like the default.
      if (ec != std::errc{} || end != value.data() + value.size() || port < 0 || port > 65535) {
        return fail_usage(fmt::format("invalid port `{}`", value));
      }
      continue;
    }
    return fail_usage(fmt::format("unknown argument `{}`", arg));
  }

  // The server and the objects whose handlers it calls live in main until the serving thread has
  // been joined.
  SampleNetwork network;
  httplib::Server server;
  network.install(server);

  // Optional: without it the rest of the network is served, and the update's variables are not
  // printed either.
  const auto update = load_sample_update(TESSARY_DEVNET_UPDATE_DIR, TESSARY_DEVNET_UPDATE_VERSION);
  if (update) {
    install_update_feed(server, *update);
  } else {
    fmt::print(stderr,
               "tessary-devnet: no signed update in {} (the build found no minisign tool); the update "
               "feed is not served\n",
               TESSARY_DEVNET_UPDATE_DIR);
  }
  // Binds without answering yet, because the port is needed for the addresses in the files. A
  // failure leaves a negative port in both branches, which the check below turns into exit code 1.
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    fmt::print(stderr, "tessary-devnet: cannot listen on 127.0.0.1{}\n", port == 0 ? "" : " at the given port");
    return 1;
  }
  const std::string origin = fmt::format("http://127.0.0.1:{}", port);
  // Registered before the server listens; every address in the files names the bound port.
  const auto game = SampleGame::load(TESSARY_DEVNET_GAME_DIR);
  if (!game) {
    fmt::print(stderr, "tessary-devnet: no sample game in {} (the build found no JDK); the game cannot be played\n",
               TESSARY_DEVNET_GAME_DIR);
  }
  // A null game makes SampleFiles fill the version descriptions with made-up jars. The handlers
  // that install() registers keep a pointer to this object, so it must stay in place while the
  // server runs.
  const SampleFiles files(origin, TESSARY_DEVNET_AGENT_JAR, game ? &*game : nullptr);
  files.install(server);
  if (!files.has_agent()) {
    fmt::print(stderr, "tessary-devnet: no agent jar at {} (the build found no JDK); installs fail at the agent\n",
               TESSARY_DEVNET_AGENT_JAR);
  }
  // listen_after_bind blocks until the server is stopped, hence its own thread. The wait that
  // follows ensures that whoever reads the environment can connect at once.
  std::thread serving([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  for (const auto& [key, value] : SampleNetwork::launcher_env(origin)) fmt::print("{}={}\n", key, value);
  for (const auto& [key, value] : files.launcher_env(origin)) fmt::print("{}={}\n", key, value);
  // A part that could not be loaded adds no variables, so the launcher is not pointed at something
  // that is not served.
  if (game) {
    for (const auto& [key, value] : game->launcher_env(origin)) fmt::print("{}={}\n", key, value);
  }
  if (update) {
    for (const auto& [key, value] : update_env(origin, *update)) fmt::print("{}={}\n", key, value);
  }
  fmt::print("# tessary-devnet serves the sample network on {}\n", origin);
  // Standard output is fully buffered when it goes to a pipe. Without the flush, a script waiting
  // for the "#" line would see nothing, as the process now blocks.
  std::fflush(stdout);
  fmt::print(stderr,
             "tessary-devnet: serving on {}; demo accounts demo and demo2fa (password demo-password, code 123456)\n",
             origin);

  const std::string request = tessary::platform::wait_for_termination_request();
  fmt::print(stderr, "tessary-devnet: {} received, stopping\n", request);
  // Makes listen_after_bind return. Joining first would wait forever, and leaving the thread
  // unjoined would end the process through std::terminate.
  server.stop();
  serving.join();
  return 0;
}
