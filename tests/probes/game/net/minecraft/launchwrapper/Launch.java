// The probe game under the main class of one kind of version description.
package net.minecraft.launchwrapper;

public final class Launch {
  private Launch() {}

  public static void main(String[] args) throws Exception {
    net.tessary.probe.ProbeGame.run("net.minecraft.launchwrapper.Launch", args);
  }
}
