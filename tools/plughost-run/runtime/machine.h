/* The plughost-run machine's ports, for C programs built with SDCC
 * (sdcc -mz80).  OUT to port 0x01 writes a character to the console, OUT
 * to port 0x02 ends the run with that exit status. */
#ifndef PLUGHOST_RUN_MACHINE_H
#define PLUGHOST_RUN_MACHINE_H

__sfr __at 0x01 machine_console;
__sfr __at 0x02 machine_exit_port;

/* Ends the run now with the given status (0-255). */
#define machine_exit(status)                         \
    do {                                             \
        machine_exit_port = (unsigned char)(status); \
    } while (0)

#endif
