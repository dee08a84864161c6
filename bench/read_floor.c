/* The floor for reading the input: 128 KiB read()s into one buffer, as the
 * program reads, until the end, statically linked. Given "touch", it also
 * goes through every byte read, the least a reader must add to the copy.
 *
 *     read_floor [touch] */
#include <string.h>
#include <unistd.h>

static unsigned char buffer[128 * 1024];
static volatile unsigned char sink;

int main(int argc, char** argv)
{
    const int touch = argc > 1 && strcmp(argv[1], "touch") == 0;
    unsigned char folded = 0;
    ssize_t count;
    while ((count = read(0, buffer, sizeof buffer)) > 0) {
        if (touch) {
            /* Two folds, one for each half, as the program's scanners do,
             * so that the loop waits on loads, not on the fold before. */
            const ssize_t half = count / 2;
            unsigned char front = 0;
            unsigned char back = buffer[count - 1];
            for (ssize_t i = 0; i < half; ++i) {
                front |= buffer[i];
                back |= buffer[half + i];
            }
            folded |= front | back;
        }
    }
    sink = folded;
    return count < 0;
}
