// SPDX-License-Identifier: MIT
// floor: the least a sender of the typical frame can do. socket, connect,
// send of the prebuilt 38-byte frame (ABC to XYZ, "hi"), close; nothing else.
//
//   floor PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static const unsigned char kFrame[38] = {
    0,   0,   0,   0,   'M', 0,   0xF0, 0,                                // port, kind, PID
    'A', 'B', 'C', 0,   0,   0,   0,    0,   0, 0,                        // from
    'X', 'Y', 'Z', 0,   0,   0,   0,    0,   0, 0,                        // to
    2,   0,   0,   0,   0,   0,   0,    0,                                // length, reserved
    'h', 'i',
};

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  struct sockaddr_in address = {.sin_family = AF_INET};
  address.sin_port = htons((unsigned short)atoi(argv[1]));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0) return 1;
  if (send(fd, kFrame, sizeof kFrame, MSG_NOSIGNAL) != (ssize_t)sizeof kFrame) return 1;
  close(fd);
  return 0;
}
