// The sample network's game: a small Java program that the launcher starts as
// it starts Minecraft (the agent, the heap options, the classpath, the natives
// folder and the game arguments). It tells what it was given and runs for a
// while, printing one line a second, then exits.
//
// For tests, from the environment that the launcher passes on:
//   TESSARY_GAME_REPORT       a file that receives its working folder, library
//                             path, the natives it sees and its arguments (the
//                             access token masked), one "key=value" per line
//   TESSARY_GAME_RUN_SECONDS  how long it runs (default 30)
//   TESSARY_GAME_EXIT_CODE    its exit code (default 0)
//   TESSARY_GAME_ODD_OUTPUT   when "1": a line ended by CR LF, a line that is
//                             not UTF-8 and a last line without a line end
//   TESSARY_GAME_PRINT_SESSION when "1": its access token, as old versions of
//                             the game print it ("(Session ID is token:…)")
//
// It always prints its classpath, the log4j.configurationFile property it was
// given and the native libraries it finds (and a module loader's ignore list
// when it was given one), so that the launcher's log shows what the game was
// started with.
package net.tessary.devnet;

import java.io.File;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class SampleGame {
  private SampleGame() {}

  private static String env(String name, String fallback) {
    String value = System.getenv(name);
    return value == null || value.isEmpty() ? fallback : value;
  }

  private static String option(String[] args, String name) {
    for (int i = 0; i + 1 < args.length; i++) {
      if (args[i].equals(name)) return args[i + 1];
    }
    return "";
  }

  private static void writeReport(String path, String[] args) throws IOException {
    List<String> lines = new ArrayList<>();
    lines.add("cwd=" + System.getProperty("user.dir"));
    String libraryPath = System.getProperty("java.library.path", "");
    lines.add("library_path=" + libraryPath);
    String[] natives = new File(libraryPath).list();
    if (natives != null) {
      Arrays.sort(natives);
      for (String name : natives) lines.add("native=" + name);
    }
    lines.add("classpath=" + System.getProperty("java.class.path", ""));
    for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) lines.add("jvm_arg=" + option);
    for (int i = 0; i < args.length; i++) {
      boolean secret = i > 0 && args[i - 1].equals("--accessToken");
      lines.add("arg=" + (secret ? "<masked:" + args[i].length() + ">" : args[i]));
    }
    Files.write(Paths.get(path), lines, StandardCharsets.UTF_8);
  }

  public static void main(String[] args) throws Exception {
    String report = System.getenv("TESSARY_GAME_REPORT");
    if (report != null && !report.isEmpty()) writeReport(report, args);

    System.out.println("Tessary sample game: playing as " + option(args, "--username") + ", version "
        + option(args, "--version"));
    System.out.println("sample game classpath: " + System.getProperty("java.class.path", ""));
    System.out.println(
        "sample game log4j.configurationFile: " + System.getProperty("log4j.configurationFile", "(not given)"));
    String[] natives = new File(System.getProperty("java.library.path", "")).list();
    if (natives != null) Arrays.sort(natives);
    System.out.println("sample game natives: " + (natives == null ? "(none)" : String.join(",", natives)));
    String ignoreList = System.getProperty("ignoreList");
    if (ignoreList != null) System.out.println("sample game ignoreList: " + ignoreList);
    if (env("TESSARY_GAME_PRINT_SESSION", "").equals("1")) {
      System.out.println("(Session ID is token:" + option(args, "--accessToken") + ")");
    }
    System.err.println("sample game working folder: " + System.getProperty("user.dir"));
    int seconds = Integer.parseInt(env("TESSARY_GAME_RUN_SECONDS", "30"));
    for (int i = 1; i <= seconds; i++) {
      Thread.sleep(1000);
      System.out.println("sample game running: " + i + " of " + seconds + " seconds");
    }
    // The odd lines come last, so that the last one really has no line end.
    if (env("TESSARY_GAME_ODD_OUTPUT", "").equals("1")) {
      System.out.write("line ended by CR LF\r\n".getBytes(StandardCharsets.UTF_8));
      System.out.write(new byte[] {'b', 'a', 'd', ' ', (byte) 0xff, (byte) 0xfe, '\n'});
      System.out.write("last line without a line end".getBytes(StandardCharsets.UTF_8));
      System.out.flush();
    }
    System.out.flush();
    System.exit(Integer.parseInt(env("TESSARY_GAME_EXIT_CODE", "0")));
  }
}
