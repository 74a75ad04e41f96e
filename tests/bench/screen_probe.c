/* What a window shows on the X display, read while the program that makes it
 * starts. It starts the program, finds its top-level window of the given size
 * and reads a few small areas of the screen where the window lies (one
 * XGetImage each, every 20 ms, light enough not to slow the X server down),
 * and writes, in milliseconds from just before the start:
 *
 *   window N      the window is on the screen
 *   colours N     the window's sampled areas hold more than one colour
 *   text N        the text area holds light text on a dark ground
 *   button N      the button area holds the button's colour
 *   uncovered N   the longest time from "colours" to "button" in which
 *                 neither the text nor the button was on the screen
 *   timeout N     nothing more came within the limit
 *
 * Usage: tessary-screen-probe [options] -- PROGRAM [ARGS...]
 *   --size WxH           the window to look for (1080x680)
 *   --text X,Y,W,H       the text area, in the window (none: no "text")
 *   --button X,Y,W,H     the button area, in the window (none: no "button")
 *   --until colours|text|button   what ends the watch (colours)
 *   --limit SECONDS      how long to watch at most (60)
 *   --snapshots DIR      saves the window as DIR/EVENT.ppm at each event
 *                        (and as DIR/uncovered.ppm the first time after the
 *                        first colours that neither the text nor the button
 *                        is on the screen)
 *   --silent-proxy       runs a proxy on loopback that takes every
 *                        connection and never answers, and points the
 *                        program's http_proxy and https_proxy at it
 *
 * The program gets the probe's environment (and the proxy's variables); it
 * and its process group are ended when the watch is over. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  int x, y, w, h;
  bool set;
} Area;

/* Windows come and go while a program starts: a request about one that has
 * gone fails, and the next reading asks again. */
static int ignore_x_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static long long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static bool parse_area(const char* text, Area* area) {
  if (sscanf(text, "%d,%d,%d,%d", &area->x, &area->y, &area->w, &area->h) != 4) return false;
  area->set = area->w > 0 && area->h > 0;
  return area->set;
}

/* The most recently stacked viewable top-level window of the size, or None. */
static Window find_window(Display* display, int width, int height, int* x, int* y) {
  Window root_return, parent, *children = NULL;
  unsigned int count = 0;
  Window found = None;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.width != width || attributes.height != height) continue;
    found = children[i];
    *x = attributes.x;
    *y = attributes.y;
  }
  if (children != NULL) XFree(children);
  return found;
}

/* What one area held. */
typedef struct {
  int colours; /* distinct colours seen, counted up to 2 */
  unsigned long first;
  int light;  /* text pixels: every channel at least 0xc0 */
  int dark;   /* ground pixels: every channel below 0x40 */
  int violet; /* the button's colour: violet to purple, full blue */
  int pixels;
} Reading;

static void read_area(Display* display, int x, int y, const Area* area, Reading* reading) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x + area->x, y + area->y, (unsigned)area->w,
                            (unsigned)area->h, AllPlanes, ZPixmap);
  if (image == NULL) return;
  for (int row = 0; row < area->h; ++row) {
    for (int column = 0; column < area->w; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      const int r = (int)((pixel & image->red_mask) >> 16);
      const int g = (int)((pixel & image->green_mask) >> 8);
      const int b = (int)(pixel & image->blue_mask);
      if (reading->colours == 0) {
        reading->first = pixel & 0xffffff;
        reading->colours = 1;
      } else if ((pixel & 0xffffff) != reading->first) {
        reading->colours = 2;
      }
      if (r >= 0xc0 && g >= 0xc0 && b >= 0xc0) ++reading->light;
      if (r < 0x40 && g < 0x40 && b < 0x40) ++reading->dark;
      if (b >= 0xe8 && g <= 0x60 && r >= 0x58 && r <= 0xc8) ++reading->violet;
      ++reading->pixels;
    }
  }
  XDestroyImage(image);
}

/* The proxy that answers nothing: every connection is taken and held. */
static void* hold_connections(void* listener) {
  for (;;) {
    const int taken = accept(*(int*)listener, NULL, NULL);
    if (taken < 0 && errno != EINTR) return NULL;
  }
}

static int start_silent_proxy(void) {
  static int listener = -1;
  listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return -1;
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 256) != 0 ||
      getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    return -1;
  }
  pthread_t thread;
  if (pthread_create(&thread, NULL, hold_connections, &listener) != 0) return -1;
  pthread_detach(thread);
  return ntohs(address.sin_port);
}

/* The window's area as the screen shows it, as a binary PPM. */
static void save_snapshot(Display* display, int x, int y, int width, int height, const char* folder, const char* name) {
  if (folder == NULL) return;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (image == NULL) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.ppm", folder, name);
  FILE* file = fopen(path, "wb");
  if (file != NULL) {
    fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        const unsigned char rgb[3] = {(unsigned char)((pixel & image->red_mask) >> 16),
                                      (unsigned char)((pixel & image->green_mask) >> 8),
                                      (unsigned char)(pixel & image->blue_mask)};
        fwrite(rgb, 1, 3, file);
      }
    }
    fclose(file);
  }
  XDestroyImage(image);
}

static void end_program(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(20000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  int width = 1080, height = 680;
  Area text = {0}, button = {0};
  const char* until = "colours";
  double limit = 60;
  bool silent_proxy = false;
  const char* snapshots = NULL;
  int first = 1;
  for (; first < argc; ++first) {
    const char* option = argv[first];
    const char* value = first + 1 < argc ? argv[first + 1] : NULL;
    if (strcmp(option, "--") == 0) {
      ++first;
      break;
    }
    if (strcmp(option, "--silent-proxy") == 0) {
      silent_proxy = true;
      continue;
    }
    if (value == NULL) break;
    ++first;
    if (strcmp(option, "--size") == 0 && sscanf(value, "%dx%d", &width, &height) == 2) continue;
    if (strcmp(option, "--text") == 0 && parse_area(value, &text)) continue;
    if (strcmp(option, "--button") == 0 && parse_area(value, &button)) continue;
    if (strcmp(option, "--snapshots") == 0) {
      snapshots = value;
      continue;
    }
    if (strcmp(option, "--until") == 0) {
      until = value;
      continue;
    }
    if (strcmp(option, "--limit") == 0 && (limit = atof(value)) > 0) continue;
    fprintf(stderr, "screen-probe: bad option %s %s\n", option, value);
    return 2;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: tessary-screen-probe [options] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "screen-probe: no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_error);
  if (silent_proxy) {
    const int port = start_silent_proxy();
    if (port < 0) {
      perror("screen-probe: silent proxy");
      return 2;
    }
    char proxy[64];
    snprintf(proxy, sizeof proxy, "http://127.0.0.1:%d", port);
    setenv("http_proxy", proxy, 1);
    setenv("https_proxy", proxy, 1);
    setenv("HTTP_PROXY", proxy, 1);
    setenv("HTTPS_PROXY", proxy, 1);
  }
  /* Areas that the window does not hold are left out. */
  Area whole_rows[3];
  for (int i = 0; i < 3; ++i) whole_rows[i] = (Area){0, height * (i + 1) / 4, width, 1, true};

  const long long start = now_ms();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("screen-probe: fork");
    return 2;
  }
  if (pid == 0) {
    setpgid(0, 0);
    execvp(argv[first], argv + first);
    perror("screen-probe: exec");
    _exit(127);
  }
  setpgid(pid, pid);

  long long window_at = -1, colours_at = -1, text_at = -1, button_at = -1;
  long long uncovered = 0, uncovered_since = -1;
  bool uncovered_saved = false;
  int x = 0, y = 0;
  Window window = None;
  bool done = false;
  while (!done) {
    const long long t = now_ms() - start;
    if (t > (long long)(limit * 1000)) {
      printf("timeout %lld\n", t);
      if (window != None) save_snapshot(display, x, y, width, height, snapshots, "timeout");
      break;
    }
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      printf("ended %lld\n", t);
      fflush(stdout);
      return 1;
    }
    if (window != None) {
      /* Where it stands now: a window may be moved after it was mapped. */
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        x = attributes.x;
        y = attributes.y;
      } else {
        window = None;
      }
    }
    if (window == None) {
      window = find_window(display, width, height, &x, &y);
      if (window != None && window_at < 0) {
        window_at = t;
        printf("window %lld\n", t);
      }
    }
    if (window != None) {
      /* Each area is one request, so each is read from one moment of the
       * screen: only colours within one area are compared. */
      bool several = false;
      for (int i = 0; i < 3; ++i) {
        Reading row = {0};
        read_area(display, x, y, &whole_rows[i], &row);
        several = several || row.colours > 1;
      }
      Reading shown_text = {0}, shown_button = {0};
      if (text.set) read_area(display, x, y, &text, &shown_text);
      if (button.set) read_area(display, x, y, &button, &shown_button);
      several = several || shown_text.colours > 1 || shown_button.colours > 1;
      /* Light strokes on a dark ground, as a line of text is drawn. */
      const bool text_shown = text.set && shown_text.light >= 12 && shown_text.dark * 2 >= shown_text.pixels;
      const bool button_shown = button.set && shown_button.violet * 10 >= shown_button.pixels * 8;
      if (colours_at < 0 && several) {
        colours_at = t;
        printf("colours %lld\n", t);
        save_snapshot(display, x, y, width, height, snapshots, "colours");
      }
      if (text_at < 0 && text_shown) {
        text_at = t;
        printf("text %lld\n", t);
        save_snapshot(display, x, y, width, height, snapshots, "text");
      }
      if (colours_at >= 0 && button_at < 0) {
        if (!text_shown && !button_shown) {
          if (uncovered_since < 0) {
            uncovered_since = t;
            if (!uncovered_saved) save_snapshot(display, x, y, width, height, snapshots, "uncovered");
            uncovered_saved = true;
          }
        } else if (uncovered_since >= 0) {
          if (t - uncovered_since > uncovered) uncovered = t - uncovered_since;
          uncovered_since = -1;
        }
      }
      if (button_at < 0 && button_shown) {
        button_at = t;
        printf("button %lld\n", t);
        printf("uncovered %lld\n", uncovered);
        save_snapshot(display, x, y, width, height, snapshots, "button");
      }
      fflush(stdout);
      done = (strcmp(until, "colours") == 0 && colours_at >= 0) || (strcmp(until, "text") == 0 && text_at >= 0) ||
             (strcmp(until, "button") == 0 && button_at >= 0);
    }
    if (!done) usleep(20000);
  }
  (void)window_at;
  fflush(stdout);
  end_program(pid);
  XCloseDisplay(display);
  return done ? 0 : 1;
}
