// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/network_check.h"

#include <initializer_list>
#include <sys/socket.h>
#include <unistd.h>

// Tries a TCP socket for IPv4, then IPv6, so a system with just one of them still passes.
bool NetworkLayerAvailable()
{
    for (int family : {AF_INET, AF_INET6}) {
        const int fd = ::socket(family, SOCK_STREAM, 0);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}
