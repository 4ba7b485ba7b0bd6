/* main's return value is the program's exit status: crt0 passes it to
 * port 0x02 from the register SDCC returns an int in. */
int main(void) { return 3; }
