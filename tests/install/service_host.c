/* A service built against the installed library: one formula compiled once,
 * the files loaded once, and both measured from eight threads at once (the
 * files by path and the loaded set), every thread printing nothing unless its
 * checksums differ from the first one's.
 *
 *   service_host HOST FILE2 FILE3 FORMULA
 * prints "checksum 0x........ from 8 threads" and exits 0, or 1 with a line
 * on standard error. On Windows the paths are taken from the wide command
 * line and handed to the library as UTF-8, so that they may name files
 * outside the ANSI code page. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <revcheck.h>

#ifdef _WIN32
#include <windows.h>
#endif

#define THREADS 8
#define CALLS 200

static const revcheck_formula* formula;
static const char* files[3];
static const revcheck_files* loaded;
static uint32_t first;

static void* MeasureMany(void* wrongOut) {
    int* wrong = (int*)wrongOut;
    for (int i = 0; i < CALLS; i++) {
        revcheck_result result;
        if (!revcheck_measure(formula, files[0], files[1], files[2], &result) || result.checksum != first)
            (*wrong)++;
        if (!revcheck_measure_files(formula, loaded, &result) || result.checksum != first) (*wrong)++;
    }
    return NULL;
}

static int Run(int argc, char** argv) {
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
    revcheck_files* set;
    if (!revcheck_files_load(files[0], files[1], files[2], &set, &error)) {
        fprintf(stderr, "loading failed: %s: %s\n", revcheck_status_name(error.status), error.message);
        return 1;
    }
    if (result.measured != 7) {
        fprintf(stderr, "a file was skipped: measured 0x%X\n", (unsigned)result.measured);
        return 1;
    }
    loaded = set;

    pthread_t threads[THREADS];
    int wrong[THREADS] = {0};
    for (int t = 0; t < THREADS; t++) pthread_create(&threads[t], NULL, MeasureMany, &wrong[t]);
    int total = 0;
    for (int t = 0; t < THREADS; t++) {
        pthread_join(threads[t], NULL);
        total += wrong[t];
    }
    revcheck_files_free(set);
    revcheck_free(compiled);
    if (total != 0) {
        fprintf(stderr, "%d of %d calls gave another checksum\n", total, 2 * THREADS * CALLS);
        return 1;
    }
    printf("checksum 0x%08X from %d threads\n", (unsigned)first, THREADS);
    return 0;
}

#ifdef _WIN32
/* The arguments as UTF-8, from the wide command line: main's are in the ANSI
   code page, which cannot hold every name. */
int main(void) {
    int argc;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == NULL) return 1;
    char** argv = (char**)calloc((size_t)argc + 1, sizeof *argv);
    for (int i = 0; argv != NULL && i < argc; i++) {
        int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
        argv[i] = (char*)malloc((size_t)size);
        if (argv[i] == NULL || !WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argv[i], size, NULL, NULL)) return 1;
    }
    if (argv == NULL) return 1;
    return Run(argc, argv);
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
