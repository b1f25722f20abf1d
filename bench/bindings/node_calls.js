'use strict';
// The Node side of the bindings' benchmark: measurements per second on three
// files for about SECONDS seconds. Prints the measurements per second.
//
//   node_calls.js MODE CONCURRENT SECONDS FORMULA HOST FILE2 FILE3
//
// MODE measure: measureSync one after another on the main thread
// (CONCURRENT 0), or CONCURRENT measure() promises kept in flight on koffi's
// worker threads. MODE files: measureFilesSync over the files loaded once.
// MODE many: measureMany over JOBS jobs of the formula and the loaded files,
// one call after another, on CONCURRENT of the library's threads.
const revcheck = require('../../bindings/node');

const JOBS = 10000;

async function main() {
  const [mode, concurrent, seconds] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
  const [text, ...paths] = process.argv.slice(5, 9);
  const formula = revcheck.compile(text);
  const files = revcheck.load(...paths);
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(Math.round(seconds * 1e9));
  if (mode === 'many') {
    const jobs = Array(JOBS).fill([formula, files]);
    while (process.hrtime.bigint() < end) {
      await revcheck.measureMany(jobs, { threads: concurrent });
      calls += JOBS;
    }
  } else if (mode === 'files') {
    while (process.hrtime.bigint() < end) {
      for (let i = 0; i < 64; i++) formula.measureFilesSync(files);
      calls += 64;
    }
  } else if (concurrent === 0) {
    while (process.hrtime.bigint() < end) {
      for (let i = 0; i < 64; i++) formula.measureSync(...paths);
      calls += 64;
    }
  } else {
    const lane = async () => {
      while (process.hrtime.bigint() < end) {
        await formula.measure(...paths);
        calls++;
      }
    };
    await Promise.all(Array.from({ length: concurrent }, lane));
  }
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  console.log((calls / elapsed).toFixed(0));
  files.close();
  formula.close();
}

main();
