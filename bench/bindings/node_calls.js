'use strict';
// The Node side of the bindings' benchmark: measure calls per second on three
// files for about SECONDS seconds, either measureSync one after another on
// the main thread (CONCURRENT 0), or CONCURRENT measure() promises kept in
// flight on koffi's worker threads. Prints the calls per second.
//
//   node_calls.js CONCURRENT SECONDS FORMULA HOST FILE2 FILE3
const revcheck = require('../../bindings/node');

async function main() {
  const [concurrent, seconds] = [Number(process.argv[2]), Number(process.argv[3])];
  const [text, ...files] = process.argv.slice(4, 8);
  const formula = revcheck.compile(text);
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(Math.round(seconds * 1e9));
  if (concurrent === 0) {
    while (process.hrtime.bigint() < end) {
      for (let i = 0; i < 64; i++) formula.measureSync(...files);
      calls += 64;
    }
  } else {
    const lane = async () => {
      while (process.hrtime.bigint() < end) {
        await formula.measure(...files);
        calls++;
      }
    };
    await Promise.all(Array.from({ length: concurrent }, lane));
  }
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  console.log((calls / elapsed).toFixed(0));
  formula.close();
}

main();
