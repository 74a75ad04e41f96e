// The probe game under the main class of one kind of version description.
package cpw.mods.bootstraplauncher;

public final class BootstrapLauncher {
  private BootstrapLauncher() {}

  public static void main(String[] args) throws Exception {
    net.tessary.probe.ProbeGame.run("cpw.mods.bootstraplauncher.BootstrapLauncher", args);
  }
}
