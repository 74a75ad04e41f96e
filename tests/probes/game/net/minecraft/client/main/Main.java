// The probe game under the main class of one kind of version description.
package net.minecraft.client.main;

public final class Main {
  private Main() {}

  public static void main(String[] args) throws Exception {
    net.tessary.probe.ProbeGame.run("net.minecraft.client.main.Main", args);
  }
}
