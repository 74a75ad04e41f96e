// The probe game under the main class of one kind of version description.
package net.fabricmc.loader.impl.launch.knot;

public final class KnotClient {
  private KnotClient() {}

  public static void main(String[] args) throws Exception {
    net.tessary.probe.ProbeGame.run("net.fabricmc.loader.impl.launch.knot.KnotClient", args);
  }
}
