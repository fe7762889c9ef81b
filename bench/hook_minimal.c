/* The least a hook helper can do: read its input, connect to the hook socket and write the
   input as one line. hook_bench compares quorvane-hook with it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(void) {
    static char buffer[1 << 20];
    size_t size = 0;
    ssize_t count;
    while (size < sizeof buffer - 1 &&
           (count = read(0, buffer + size, sizeof buffer - 1 - size)) > 0) {
        size += (size_t)count;
    }
    buffer[size++] = '\n';
    const char* home = getenv("HOME");
    const char* data = getenv("XDG_DATA_HOME");
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (data != NULL && data[0] == '/') {
        snprintf(address.sun_path, sizeof address.sun_path, "%s/quorvane/agents.sock", data);
    } else {
        snprintf(address.sun_path, sizeof address.sun_path, "%s/.local/share/quorvane/agents.sock",
                 home ? home : "");
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr*)&address, sizeof address) == 0) {
        send(fd, buffer, size, MSG_NOSIGNAL);
    }
    close(fd);
    return 0;
}
