#include "launch/agent_jar.hpp"

#include "launch/path_names.hpp"

namespace tessary::launch {

// Until the profile sync's agent download is part of the build, the launch
// uses the jar that is in place and fails as a failed download would.
Result<std::filesystem::path> launch_agent_jar(const std::filesystem::path& game_dir, const net::HttpClient&) {
  std::filesystem::path jar = game_dir / "javaagent" / "authlib-injector-1.2.5-alpha-1.jar";
  if (path_present(jar)) return jar;
  return fail("failed to download authlib-injector.jar");
}

}  // namespace tessary::launch
