// SPDX-License-Identifier: MIT
// sink: a fast loopback TCP receiver for the benchmarks. Listens on
// 127.0.0.1 (any free port, written to PORT_FILE), then accepts connections
// one after another forever and reads each to its end. With LOG_FILE, one
// line per connection gives the byte count received, so a run can check that
// every byte arrived.
//
//   sink PORT_FILE [LOG_FILE]
#define _GNU_SOURCE  // accept4
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void die(const char *what) {
  fprintf(stderr, "sink: %s: %s\n", what, strerror(errno));
  exit(1);
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fputs("usage: sink PORT_FILE [LOG_FILE]\n", stderr);
    return 2;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in address = {.sin_family = AF_INET};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, (struct sockaddr *)&address, length) != 0) die("bind");
  // A deep backlog, so back-to-back runs never wait for the accept loop.
  if (listen(fd, 4096) != 0) die("listen");
  if (getsockname(fd, (struct sockaddr *)&address, &length) != 0) die("getsockname");

  FILE *log = NULL;
  if (argc == 3 && (log = fopen(argv[2], "a")) == NULL) die(argv[2]);

  // Written whole under another name, so a reader never sees half of it.
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.tmp", argv[1]);
  FILE *port_file = fopen(temporary, "w");
  if (port_file == NULL) die(temporary);
  fprintf(port_file, "%u\n", ntohs(address.sin_port));
  if (fclose(port_file) != 0 || rename(temporary, argv[1]) != 0) die(argv[1]);

  static char chunk[1 << 20];
  for (;;) {
    int client = accept4(fd, NULL, NULL, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      die("accept");
    }
    unsigned long long total = 0;
    for (;;) {
      ssize_t n = read(client, chunk, sizeof chunk);
      if (n > 0) total += (unsigned long long)n;
      else if (n == 0 || errno != EINTR) break;
    }
    close(client);
    if (log != NULL) {
      fprintf(log, "%llu\n", total);
      fflush(log);
    }
  }
}
