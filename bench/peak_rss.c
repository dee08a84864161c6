/* Runs a program with standard input read from FILE and standard output
 * thrown away, then prints the largest resident set it had, in KiB, as the
 * kernel counts it (the same figure as GNU time's %M).
 *
 *     peak_rss FILE PROGRAM [ARGUMENT...] */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: peak_rss FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int input = open(argv[1], O_RDONLY);
        const int output = open("/dev/null", O_WRONLY);
        if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) {
            _exit(127);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "peak_rss: %s failed\n", argv[2]);
        return 1;
    }
    printf("%ld\n", usage.ru_maxrss);
    return 0;
}
