/* Digits of pi by Rabinowitz and Wagon's spigot: 32-bit arithmetic from
 * the C library on a 16-bit CPU, over an array of some pages. */
#include <stdio.h>

#define DIGITS 30
#define LENGTH (10 * DIGITS / 3 + 2)

static unsigned int a[LENGTH];

int main(void) {
    unsigned int nines = 0;
    unsigned int predigit = 0;
    for (unsigned int i = 0; i < LENGTH; ++i) {
        a[i] = 2;
    }
    for (unsigned int j = 1; j <= DIGITS; ++j) {
        unsigned long q = 0;
        for (unsigned int i = LENGTH; i > 0; --i) {
            const unsigned long x = 10ul * a[i - 1] + q * i;
            const unsigned int d = 2 * i - 1;
            a[i - 1] = (unsigned int)(x % d);
            q = x / d;
        }
        a[0] = (unsigned int)(q % 10);
        q /= 10;
        if (q == 9) {
            ++nines;
        } else if (q == 10) {
            putchar('0' + predigit + 1);
            for (; nines > 0; --nines) {
                putchar('0');
            }
            predigit = 0;
        } else {
            if (j > 1) {
                putchar('0' + predigit);
            }
            predigit = (unsigned int)q;
            for (; nines > 0; --nines) {
                putchar('9');
            }
        }
    }
    putchar('0' + predigit);
    putchar('\n');
    return 0;
}
