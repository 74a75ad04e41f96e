// A stand-in for the game of every kind of version description: started by
// the launcher under the main class that the description names, it checks
// what the real game would need at its start and writes what it found to the
// file TESSARY_PROBE_REPORT names, one "key=value" a line:
//   - every class path and module path entry is a readable jar;
//   - no argument holds a placeholder the launcher left ("${");
//   - the native libraries named in TESSARY_PROBE_NATIVES (comma-separated,
//     as System.loadLibrary names them) load the way LWJGL finds them: from a
//     folder of java.library.path, from the platform folder inside it
//     (linux/x64/org/lwjgl/), or from the class path, unpacked into
//     org.lwjgl.system.SharedLibraryExtractPath;
//   - with an ignore list (a module loader's -DignoreList), every client jar
//     on the class path (a jar whose marker begins with "client") is kept off
//     the module layer by it, as the loader would keep it.
// It exits 0 when every check holds, else 1 after printing the first problem.
package net.tessary.probe;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

public final class ProbeGame {
  private ProbeGame() {}

  private static final List<String> report = new ArrayList<>();
  private static final List<String> problems = new ArrayList<>();

  private static String marker(String path) {
    try (ZipFile jar = new ZipFile(path)) {
      ZipEntry entry = jar.getEntry("META-INF/tessary-probe.txt");
      if (entry == null) return "";
      try (InputStream in = jar.getInputStream(entry)) {
        byte[] bytes = new byte[(int) entry.getSize()];
        int at = 0;
        while (at < bytes.length) {
          int n = in.read(bytes, at, bytes.length - at);
          if (n < 0) break;
          at += n;
        }
        return new String(bytes, 0, at, StandardCharsets.UTF_8).trim();
      }
    } catch (IOException e) {
      problems.add("not a readable jar: " + path + " (" + e.getMessage() + ")");
      return "";
    }
  }

  private static String[] entries(String property) {
    String value = System.getProperty(property, "");
    return value.isEmpty() ? new String[0] : value.split(File.pathSeparator);
  }

  private static void checkPlaceholders(String kind, Iterable<String> values) {
    for (String value : values) {
      if (value.contains("${")) problems.add("placeholder left in " + kind + ": " + value);
    }
  }

  private static boolean tryLoad(File file, String name) {
    if (!file.isFile()) return false;
    System.load(file.getAbsolutePath());
    report.add("native=" + name + " " + file.getPath());
    return true;
  }

  private static void loadNative(String name) throws IOException {
    String file = System.mapLibraryName(name);
    for (String folder : entries("java.library.path")) {
      if (tryLoad(new File(folder, file), name)) return;
      if (tryLoad(new File(folder, "linux/x64/org/lwjgl/" + file), name)) return;
    }
    ClassLoader loader = ProbeGame.class.getClassLoader();
    for (String resource : new String[] {"linux/x64/org/lwjgl/" + file, file}) {
      try (InputStream in = loader.getResourceAsStream(resource)) {
        if (in == null) continue;
        String into = System.getProperty("org.lwjgl.system.SharedLibraryExtractPath",
            System.getProperty("java.io.tmpdir"));
        File target = new File(into, "probe-extracted-" + file);
        Files.copy(in, target.toPath(), StandardCopyOption.REPLACE_EXISTING);
        if (tryLoad(target, name)) return;
      }
    }
    problems.add("java.lang.UnsatisfiedLinkError: no " + name + " in java.library.path or on the class path");
  }

  public static void run(String mainClass, String[] args) throws Exception {
    report.add("main_class=" + mainClass);
    report.add("runtime=" + System.getenv().getOrDefault("TESSARY_PROBE_RUNTIME", ""));
    List<String> clients = new ArrayList<>();
    for (String entry : entries("java.class.path")) {
      String role = marker(entry);
      report.add("classpath=" + entry);
      report.add("role=" + role);
      if (role.startsWith("client")) clients.add(entry);
    }
    for (String entry : entries("jdk.module.path")) {
      report.add("module_path=" + entry);
      marker(entry);
    }
    List<String> jvm = ManagementFactory.getRuntimeMXBean().getInputArguments();
    for (String option : jvm) report.add("jvm_arg=" + option);
    List<String> game = new ArrayList<>();
    for (int i = 0; i < args.length; i++) {
      boolean secret = i > 0 && args[i - 1].equals("--accessToken");
      game.add(args[i]);
      report.add("arg=" + (secret ? "<masked>" : args[i]));
    }
    checkPlaceholders("a Java option", jvm);
    checkPlaceholders("a game argument", game);

    String ignoreList = System.getProperty("ignoreList");
    if (ignoreList != null) {
      String[] ignores = ignoreList.split(",");
      for (String client : clients) {
        String name = new File(client).getName();
        boolean ignored = false;
        for (String ignore : ignores) ignored = ignored || (!ignore.isEmpty() && name.startsWith(ignore));
        report.add("ignored_client=" + name + " " + ignored);
        if (!ignored) problems.add("the client jar " + name + " is not in the ignore list " + ignoreList);
      }
    }

    String natives = System.getenv().getOrDefault("TESSARY_PROBE_NATIVES", "");
    for (String name : natives.split(",")) {
      if (!name.isEmpty()) loadNative(name);
    }

    report.add("result=" + (problems.isEmpty() ? "ok" : "failed"));
    for (String problem : problems) report.add("problem=" + problem);
    String path = System.getenv("TESSARY_PROBE_REPORT");
    if (path != null && !path.isEmpty()) Files.write(Paths.get(path), report, StandardCharsets.UTF_8);
    if (!problems.isEmpty()) {
      System.err.println(problems.get(0));
      System.exit(1);
    }
    System.out.println("probe game started as " + mainClass);
  }
}
