/* The C library's printf and puts write through putchar: here, to the
 * machine's console port. */
#include <stdio.h>

#include "machine.h"

int putchar(int c) {
    machine_console = (unsigned char)c;
    return c;
}
