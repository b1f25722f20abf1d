'use strict';
// Calls of the library on koffi's worker threads, any number of them pending.
//
// koffi refuses an asynchronous call, with a plain Error thrown at once,
// when max_async_calls (256) are already running or queued in it. The
// package keeps its own calls within a part of that bound and queues the
// rest here, in order: a thousand measure() promises are a thousand calls
// made in turn, never a refusal. Its workers are as many as the cores, so
// the calls in koffi beyond them would only wait there.
const native = require('./native');

const IN_KOFFI_LIMIT = Math.max(1, Math.min(64, native.MAX_ASYNC_CALLS >> 1));

const waiting = []; // [fn, args, done], oldest first from waiting[next]
let next = 0;
let inKoffi = 0;

// Calls fn.async(...args) on a worker thread, now or once an earlier call
// has ended; done(error, value) is called exactly once, also when the call
// could not be made.
function callOnWorker(fn, args, done) {
  waiting.push([fn, args, done]);
  startWaiting();
}

function startWaiting() {
  while (inKoffi < IN_KOFFI_LIMIT && next < waiting.length) {
    const call = waiting[next];
    waiting[next++] = undefined;
    const [fn, args, done] = call;
    inKoffi++;
    try {
      fn.async(...args, (error, value) => {
        inKoffi--;
        startWaiting();
        done(error, value);
      });
    } catch (error) {
      inKoffi--;
      // Other users of koffi in this process hold its slots: wait for one
      // of ours to end. With none of ours running, nothing would wake the
      // call, and it fails.
      if (inKoffi > 0 && /asynchronous calls/.test(error && error.message)) {
        waiting[--next] = call;
        break;
      }
      done(error);
    }
  }
  if (next === waiting.length) {
    waiting.length = 0;
    next = 0;
  } else if (next > 1024 && next * 2 > waiting.length) {
    waiting.splice(0, next);
    next = 0;
  }
}

module.exports = { callOnWorker, IN_KOFFI_LIMIT };
