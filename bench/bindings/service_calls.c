/* The C side of the bindings' benchmark: measuring calls per second on three
 * files, in THREADS threads sharing one compiled formula, for about SECONDS
 * seconds: revcheck_measure over the paths (MODE paths), or
 * revcheck_measure_files over the files loaded once (MODE files). Prints the
 * calls per second, summed over the threads.
 *
 *   service_calls MODE THREADS SECONDS FORMULA HOST FILE2 FILE3
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <revcheck.h>

typedef struct {
    const revcheck_formula* formula;
    char** files;
    const revcheck_files* loaded; /* null: measure the paths */
    double seconds;
    long calls;
    int failed;
} Worker;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void* Measure(void* argument) {
    Worker* worker = argument;
    double end = Now() + worker->seconds;
    revcheck_result result;
    /* The clock is read once per 64 calls, so that reading it costs nothing. */
    do {
        for (int i = 0; i < 64; i++) {
            int ok = worker->loaded
                         ? revcheck_measure_files(worker->formula, worker->loaded, &result)
                         : revcheck_measure(worker->formula, worker->files[0], worker->files[1], worker->files[2],
                                            &result);
            if (!ok) worker->failed = 1;
            worker->calls++;
        }
    } while (Now() < end);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 8 || (strcmp(argv[1], "paths") != 0 && strcmp(argv[1], "files") != 0)) {
        fprintf(stderr, "usage: service_calls paths|files THREADS SECONDS FORMULA HOST FILE2 FILE3\n");
        return 2;
    }
    int threads = atoi(argv[2]);
    double seconds = atof(argv[3]);
    revcheck_formula* formula;
    revcheck_error error;
    if (threads < 1 || threads > 64 || !revcheck_compile(argv[4], &formula, &error)) {
        fprintf(stderr, "service_calls: bad thread count or formula\n");
        return 2;
    }
    char** files = argv + 5;
    revcheck_files* loaded = NULL;
    if (strcmp(argv[1], "files") == 0 && !revcheck_files_load(files[0], files[1], files[2], &loaded, &error)) {
        fprintf(stderr, "service_calls: loading the files failed: %s\n", error.message);
        return 1;
    }
    Worker workers[64];
    pthread_t ids[64];
    double start = Now();
    for (int k = 0; k < threads; k++) {
        workers[k] = (Worker){formula, files, loaded, seconds, 0, 0};
        pthread_create(&ids[k], NULL, Measure, &workers[k]);
    }
    long calls = 0;
    int failed = 0;
    for (int k = 0; k < threads; k++) {
        pthread_join(ids[k], NULL);
        calls += workers[k].calls;
        failed |= workers[k].failed;
    }
    double elapsed = Now() - start;
    revcheck_files_free(loaded);
    revcheck_free(formula);
    if (failed) {
        fprintf(stderr, "service_calls: a measurement failed\n");
        return 1;
    }
    printf("%.0f\n", calls / elapsed);
    return 0;
}
