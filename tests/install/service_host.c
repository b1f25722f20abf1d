/* A service built against the installed library: one formula compiled once
 * and measured with the same files from eight threads at once, every thread
 * printing nothing unless its checksums differ from the first one's.
 *
 *   service_host HOST FILE2 FILE3 FORMULA
 * prints "checksum 0x........ from 8 threads" and exits 0, or 1 with a line
 * on standard error. */
#include <pthread.h>
#include <stdio.h>

#include <revcheck.h>

#define THREADS 8
#define CALLS 200

static const revcheck_formula* formula;
static const char* files[3];
static uint32_t first;

static void* MeasureMany(void* wrongOut) {
    int* wrong = (int*)wrongOut;
    for (int i = 0; i < CALLS; i++) {
        revcheck_result result;
        if (!revcheck_measure(formula, files[0], files[1], files[2], &result) || result.checksum != first)
            (*wrong)++;
    }
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: service_host HOST FILE2 FILE3 FORMULA\n");
        return 2;
    }
    revcheck_formula* compiled;
    revcheck_error error;
    if (!revcheck_compile(argv[4], &compiled, &error)) {
        fprintf(stderr, "%s at %d: %s\n", revcheck_status_name(error.status), (int)error.position, error.message);
        return 1;
    }
    formula = compiled;
    files[0] = argv[1];
    files[1] = argv[2];
    files[2] = argv[3];
    revcheck_result result;
    if (!revcheck_measure(formula, files[0], files[1], files[2], &result)) {
        fprintf(stderr, "measuring failed: %s\n", revcheck_status_name(result.status));
        return 1;
    }
    first = result.checksum;

    pthread_t threads[THREADS];
    int wrong[THREADS] = {0};
    for (int t = 0; t < THREADS; t++) pthread_create(&threads[t], NULL, MeasureMany, &wrong[t]);
    int total = 0;
    for (int t = 0; t < THREADS; t++) {
        pthread_join(threads[t], NULL);
        total += wrong[t];
    }
    revcheck_free(compiled);
    if (total != 0) {
        fprintf(stderr, "%d of %d calls gave another checksum\n", total, THREADS * CALLS);
        return 1;
    }
    printf("checksum 0x%08X from %d threads\n", (unsigned)first, THREADS);
    return 0;
}
