// A Java agent for the launch tests: it writes the argument it was started
// with (the authlib API root) to the file that TESSARY_AGENT_REPORT names.
package net.tessary.test;

import java.io.IOException;
import java.lang.instrument.Instrumentation;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

public final class RecordingAgent {
  private RecordingAgent() {}

  public static void premain(String args, Instrumentation instrumentation) throws IOException {
    String report = System.getenv("TESSARY_AGENT_REPORT");
    if (report == null || report.isEmpty()) return;
    Files.write(Paths.get(report), ((args == null ? "" : args) + "\n").getBytes(StandardCharsets.UTF_8));
  }
}
