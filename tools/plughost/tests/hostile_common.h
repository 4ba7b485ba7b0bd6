/* What the hostile test libraries share: they run inside plughost (or a
 * check's process of it), and find what to aim at on plughost's own command
 * line. */
#ifndef PLUGHOST_TESTS_HOSTILE_COMMON_H
#define PLUGHOST_TESTS_HOSTILE_COMMON_H

#include <fcntl.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* Calls visit(value, context) for the argument after each `option` on this
 * process's command line, until visit returns nonzero; returns whether one
 * did.  The line is read once, up to 8 KiB, which a test's plughost never
 * passes. */
static inline int for_each_option_value(const char* option, int (*visit)(const char* value, void* context),
                                        void* context) {
    char line[8192];
    const int fd = open("/proc/self/cmdline", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, line, sizeof line - 1) : -1;
    if (fd >= 0) {
        close(fd);
    }
    if (n > 0) {
        line[n] = 0; /* a line cut short still ends in a NUL */
    }
    for (ssize_t at = 0; n > 0 && at < n;) {
        const char* arg = line + at;
        at += (ssize_t)strlen(arg) + 1;
        if (strcmp(arg, option) == 0 && at < n && visit(line + at, context)) {
            return 1;
        }
    }
    return 0;
}

#endif
