// A core file that calls the OS itself.
#include <unistd.h>
