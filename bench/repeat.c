/* Starts a program COUNT times in a row, each time with standard input read
 * from FILE, and waits for each run to end. Timing a batch of runs and
 * dividing by COUNT measures one start without the noise of a shell, and
 * both sides of a comparison are started exactly the same way.
 *
 *     repeat COUNT FILE PROGRAM [ARGUMENT...]
 *
 * Exits 1 if a run fails or cannot be started. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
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
    return 0;
}
