"""The Python side of the bindings' benchmark: Formula.measure calls per
second on three files, in THREADS threads sharing one formula, for about
SECONDS seconds. Prints the calls per second, summed over the threads.

    python_calls.py THREADS SECONDS FORMULA HOST FILE2 FILE3
"""
import sys
import threading
import time

import revcheck


def main():
    threads, seconds, text = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    files = sys.argv[4:7]
    formula = revcheck.compile(text)
    counts = [0] * threads
    start_line = threading.Barrier(threads + 1)

    def work(k):
        measure = formula.measure
        start_line.wait()
        end = time.perf_counter() + seconds
        calls = 0
        while time.perf_counter() < end:
            for _ in range(64):
                measure(*files)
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
