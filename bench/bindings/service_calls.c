/* The C side of the bindings' benchmark: revcheck_measure calls per second
 * on three files, in THREADS threads sharing one compiled formula, for about
 * SECONDS seconds. Prints the calls per second, summed over the threads.
 *
 *   service_calls THREADS SECONDS FORMULA HOST FILE2 FILE3
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <revcheck.h>

typedef struct {
    const revcheck_formula* formula;
    char** files;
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
            if (!revcheck_measure(worker->formula, worker->files[0], worker->files[1], worker->files[2], &result))
                worker->failed = 1;
            worker->calls++;
        }
    } while (Now() < end);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: service_calls THREADS SECONDS FORMULA HOST FILE2 FILE3\n");
        return 2;
    }
    int threads = atoi(argv[1]);
    double seconds = atof(argv[2]);
    revcheck_formula* formula;
    revcheck_error error;
    if (threads < 1 || threads > 64 || !revcheck_compile(argv[3], &formula, &error)) {
        fprintf(stderr, "service_calls: bad thread count or formula\n");
        return 2;
    }
    Worker workers[64];
    pthread_t ids[64];
    double start = Now();
    for (int k = 0; k < threads; k++) {
        workers[k] = (Worker){formula, argv + 4, seconds, 0, 0};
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
    revcheck_free(formula);
    if (failed) {
        fprintf(stderr, "service_calls: a measurement failed\n");
        return 1;
    }
    printf("%.0f\n", calls / elapsed);
    return 0;
}
