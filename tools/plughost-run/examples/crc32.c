/* CRC-32 (the one of zlib and Ethernet), bit by bit, of two texts. */
#include <stdio.h>
#include <string.h>

static unsigned long crc32(const char* text) {
    unsigned long crc = 0xFFFFFFFFul;
    for (size_t i = 0; text[i] != 0; ++i) {
        crc ^= (unsigned char)text[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320ul : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFul;
}

int main(void) {
    static const char* const texts[] = {"123456789", "The quick brown fox jumps over the lazy dog"};
    for (int i = 0; i < 2; ++i) {
        printf("%08lx %s\n", crc32(texts[i]), texts[i]);
    }
    return 0;
}
