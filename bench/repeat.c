/* Starts a program COUNT times in a row, each time with standard input read
 * from FILE, and waits for each run to end. Timing a batch of runs and
 * dividing by COUNT measures one start without the noise of a shell, and
 * both sides of a comparison are started exactly the same way.
 *
 *     repeat COUNT FILE PROGRAM [ARGUMENT...]
 *
 * Then writes to standard error the processor time the runs took, user and
 * system together, in seconds: unlike the wall time, it leaves out the time
 * a run waited for the processor, which on a busy machine is most of the
 * noise. Exits 1 if a run fails or cannot be started. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: repeat COUNT FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const long count = strtol(argv[1], NULL, 10);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, argv[2], O_RDONLY, 0);
    for (long i = 0; i < count; ++i) {
        pid_t child;
        int status;
        if (posix_spawnp(&child, argv[3], &actions, NULL, argv + 3, environ) != 0 || waitpid(child, &status, 0) != child
            || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "repeat: %s failed\n", argv[3]);
            return 1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    fprintf(stderr, "%.6f\n",
            (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6);
    return 0;
}
