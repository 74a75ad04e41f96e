/* A real shared object for the probe game's natives jars: loading it is all
   the game does with it. */
int tessary_probe_native(void) { return 42; }
