/* Hello through the C library's printf, and a number to show it formats. */
#include <stdio.h>

int main(void) {
    printf("hello, world\n");
    printf("%d + %d = %d\n", 40, 2, 40 + 2);
    return 0;
}
