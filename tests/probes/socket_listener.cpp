// tessary-socket-listener PATH: listens on a Unix socket at PATH (for the
// tests, run as another user), prints "listening" once it does and
// "accepted" for every connection it takes (closing it at once), and ends
// when its standard input ends.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof(address.sun_path) - 1);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 4) != 0) {
    std::perror("tessary-socket-listener");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  while (true) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[1].revents != 0) {
      char byte;
      if (read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
    if (fds[0].revents != 0) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        std::printf("accepted\n");
        std::fflush(stdout);
        close(fd);
      }
    }
  }
  unlink(argv[1]);
  return 0;
}
