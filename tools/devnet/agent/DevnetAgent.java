// The sample network's stand-in for the authentication agent: a real Java
// agent that the game is started with ("-javaagent:{jar}={authlib api root}").
// It tells which API root it was given, on standard error and, when
// TESSARY_AGENT_REPORT names a file, in that file.
package net.tessary.devnet;

import java.io.IOException;
import java.lang.instrument.Instrumentation;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

public final class DevnetAgent {
  private DevnetAgent() {}

  public static void premain(String args, Instrumentation instrumentation) {
    String root = args == null ? "" : args;
    System.err.println("[tessary-devnet-agent] authlib api root: " + root);
    String report = System.getenv("TESSARY_AGENT_REPORT");
    if (report != null && !report.isEmpty()) {
      try {
        Files.write(Paths.get(report), (root + "\n").getBytes(StandardCharsets.UTF_8));
      } catch (IOException e) {
        System.err.println("[tessary-devnet-agent] cannot write " + report + ": " + e.getMessage());
      }
    }
  }
}
