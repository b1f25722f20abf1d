"""The Python side of the bindings' benchmark: measurements per second on
three files, for about SECONDS seconds. Prints the measurements per second,
summed over the threads.

    python_calls.py MODE THREADS SECONDS FORMULA HOST FILE2 FILE3

MODE measure: Formula.measure over the paths, in THREADS Python threads
sharing one formula. MODE measure_files: Formula.measure_files over the
files loaded once, the same way. MODE measure_many: one Python thread calls
revcheck.measure_many over JOBS jobs of the formula and the loaded files,
on THREADS of the library's threads.
"""
import sys
import threading
import time

import revcheck

JOBS = 10000


def main():
    mode, threads, seconds, text = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    paths = sys.argv[5:8]
    formula = revcheck.compile(text)
    files = revcheck.load(*paths)
    if mode == "measure_many":
        jobs = [(formula, files)] * JOBS
        end = time.perf_counter() + seconds
        start = time.perf_counter()
        calls = 0
        while time.perf_counter() < end:
            revcheck.measure_many(jobs, threads=threads)
            calls += JOBS
        print("%.0f" % (calls / (time.perf_counter() - start)))
        return
    call, arguments = {"measure": (formula.measure, paths), "measure_files": (formula.measure_files, (files,))}[mode]
    assert call(*arguments).status == "ok"
    counts = [0] * threads
    start_line = threading.Barrier(threads + 1)

    def work(k):
        start_line.wait()
        end = time.perf_counter() + seconds
        calls = 0
        while time.perf_counter() < end:
            for _ in range(64):
                call(*arguments)
            calls += 64
        counts[k] = calls

    workers = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    for w in workers:
        w.start()
    start_line.wait()
    start = time.perf_counter()
    for w in workers:
        w.join()
    print("%.0f" % (sum(counts) / (time.perf_counter() - start)))


if __name__ == "__main__":
    main()
