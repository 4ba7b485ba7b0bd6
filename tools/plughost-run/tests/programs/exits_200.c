/* machine_exit ends the run there and then, with a status past the ones
 * plughost-run passes through: were the OUT not the end, main's return
 * would give 5. */
#include "machine.h"

int main(void) {
    machine_exit(200);
    return 5;
}
