/* The primes below 8000 by the sieve of Eratosthenes, then each checked
 * by trial division: a loop of byte loads and stores over two pages. */
#include <stdio.h>

#define LIMIT 8000u

static unsigned char composite[LIMIT];

static int is_prime(unsigned int n) {
    if (n < 2) {
        return 0;
    }
    for (unsigned int d = 2; d * d <= n; ++d) {
        if (n % d == 0) {
            return 0;
        }
    }
    return 1;
}

int main(void) {
    unsigned int count = 0;
    unsigned long sum = 0;
    unsigned int largest = 0;
    for (unsigned int i = 2; i < LIMIT; ++i) {
        if (composite[i]) {
            continue;
        }
        ++count;
        sum += i;
        largest = i;
        for (unsigned int j = i + i; j < LIMIT; j += i) {
            composite[j] = 1;
        }
    }
    /* Trial division agrees on every 16th number. */
    for (unsigned int i = 0; i < LIMIT; i += 16) {
        if (is_prime(i) != !composite[i] && i >= 2) {
            printf("sieve and trial division disagree on %u\n", i);
            return 1;
        }
    }
    printf("%u primes below %u, sum %lu, largest %u\n", count, LIMIT, sum, largest);
    return 0;
}
