/* Writes COUNT bytes to standard output: TEXT over and over, the last copy
 * cut short. Makes the giant stretches of the benchmark's inputs.
 *
 *     cycle TEXT COUNT
 *
 * TEXT is taken byte for byte; an empty TEXT writes nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: cycle TEXT COUNT\n");
        return 2;
    }
    const size_t length = strlen(argv[1]);
    long long count = strtoll(argv[2], NULL, 10);
    if (length == 0) {
        return 0;
    }
    static char block[1 << 16];
    for (size_t i = 0; i < sizeof block; ++i) {
        block[i] = argv[1][i % length];
    }
    /* Whole copies of TEXT per block, so that the pattern runs on unbroken. */
    const size_t whole = sizeof block / length * length;
    while (count > 0) {
        const size_t part = count < (long long)whole ? (size_t)count : whole;
        if (fwrite(block, 1, part, stdout) != part) {
            return 1;
        }
        count -= (long long)part;
    }
    return fflush(stdout) != 0;
}
