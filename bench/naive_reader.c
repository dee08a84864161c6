/* The obvious way to read five numbers of any length: all of standard input
 * into memory, then strtof. Its time and memory grow with the input; it is
 * the yardstick for reading in constant memory. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    size_t capacity = 1 << 16;
    size_t size = 0;
    char* text = malloc(capacity);
    for (;;) {
        if (text == NULL) {
            return 1;
        }
        size += fread(text + size, 1, capacity - size - 1, stdin);
        if (size < capacity - 1) {
            break;
        }
        capacity *= 2;
        text = realloc(text, capacity);
    }
    text[size] = '\0';

    char* next = text;
    for (int i = 0; i < 5; ++i) {
        printf(i == 0 ? "%g" : " %g", strtof(next, &next));
    }
    printf("\n");
    free(text);
    return 0;
}
