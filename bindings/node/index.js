'use strict';
// revcheck: fingerprints a program's installation. A formula is compiled
// once into x86 machine code; it then measures any number of file triples.
// measure() runs on a worker thread and returns a Promise, so that the event
// loop goes on and many measurements run in parallel. A service that checks
// the same files over and over loads them once (load) and measures the
// loaded set from memory: measureFilesSync, or measureMany for many
// measurements in one trip to a worker.
const { fileURLToPath } = require('node:url');
const { getSystemErrorMap } = require('node:util');
const native = require('./lib/native');
const { SAMPLE, SAMPLE_FORMULA } = require('./lib/sample');
const { callOnWorker } = require('./lib/worker-calls');

// The library's names, asked once: a measurement's status is looked up here.
const statusNames = Array.from({ length: 7 }, (_, status) => native.statusName(status));

// The library passes over a REVCHECK_ENGINE that names no engine without a
// word (a library prints nothing); the package warns, once, when it loads.
const engine = process.env.REVCHECK_ENGINE;
if (engine && engine !== 'jit' && engine !== 'portable') {
  process.emitWarning(`REVCHECK_ENGINE='${engine}' names no engine (jit or portable): passed over`,
                      { type: 'RevcheckWarning', code: 'REVCHECK_ENGINE' });
}

// Why a file was skipped, by the library's names ('' for a file not skipped).
const skipNames = Array.from({ length: 7 }, (_, reason) => native.skipName(reason));
const UNREADABLE = 3; // REVCHECK_SKIP_UNREADABLE

// null for a file not skipped, else its reason; for one the system would not
// open, with the system's words (libuv's text of the errno).
function skipText(reason, systemError) {
  if (reason === 0) return null;
  const name = skipNames[reason] || 'unknown';
  if (reason !== UNREADABLE) return name;
  const known = getSystemErrorMap().get(-systemError);
  return `${name}: ${known ? known[1] : `error ${systemError}`}`;
}

const INT_MIN = -(2 ** 31);
const INT_MAX = 2 ** 31 - 1;

// A status that is no integer would be truncated by the C call, and one
// beyond a C int would wrap onto another status: neither is given to C.
function statusName(status) {
  if (!Number.isInteger(status)) throw new TypeError('revcheck: a status is an integer');
  if (status >= 0 && status < statusNames.length) return statusNames[status];
  if (status < INT_MIN || status > INT_MAX) return 'unknown';
  return native.statusName(status);
}

class FormulaError extends Error {
  constructor(message, status, position) {
    super(message);
    this.name = 'FormulaError';
    this.status = status;
    this.position = position;
    this.revision = null; // checkRevision's: the version and stamp, checksum 0
  }
}

class LoadError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'LoadError';
    this.status = status;
  }
}

class MeasureError extends Error {
  constructor(result) {
    super(`revcheck: measuring failed: ${result.status}`);
    this.name = 'MeasureError';
    this.status = result.status;
    this.result = result;
  }
}

// A path as the C library takes it: a string, a Buffer of the name's bytes,
// a file: URL, or null for no file. A NUL would end the name early in C, and
// another file would be measured: such a path is refused, as fs refuses it.
function cPath(path) {
  if (path === null || path === undefined) return null;
  if (path instanceof URL) path = fileURLToPath(path);
  if (typeof path === 'string') return withoutNul(path, 'path');
  if (Buffer.isBuffer(path)) return Buffer.concat([withoutNul(path, 'path'), Buffer.alloc(1)]);
  throw new TypeError('revcheck: a path is a string, a Buffer or a file: URL');
}

function withoutNul(value, what) {
  if (typeof value === 'string' ? value.includes('\0') : value.includes(0)) {
    throw new TypeError(`revcheck: a ${what} holds a NUL byte`);
  }
  return value;
}

// A result as the library writes it, read from its 32-bit words (in the
// machine's byte order) from word `at` on.
const STATUS_WORD = native.RESULT_STATUS_OFFSET / 4;
const SKIPPED_WORD = native.RESULT_SKIPPED_OFFSET / 4;

function readResult(words, at) {
  const status = words[at + STATUS_WORD] | 0;
  const measured = words[at + 4];
  const skip = at + SKIPPED_WORD;
  return {
    checksum: words[at], a: words[at + 1], b: words[at + 2], c: words[at + 3], measured,
    status: statusNames[status] || statusName(status),
    measuredFiles: [(measured & 1) !== 0, (measured & 2) !== 0, (measured & 4) !== 0],
    skipped: measured === 7 ? [null, null, null]
      : [skipText(words[skip], words[skip + 3]), skipText(words[skip + 1], words[skip + 4]),
         skipText(words[skip + 2], words[skip + 5])],
  };
}

function resultWords() {
  // Its own ArrayBuffer, never a typed array's storage inside the JS heap,
  // which the collector may move while a worker writes.
  return new Uint32Array(new ArrayBuffer(native.RESULT_SIZE));
}

// The synchronous calls' result: one thread runs them, one at a time.
const syncResult = resultWords();

function checkedResult(words, ok) {
  const result = readResult(words, 0);
  if (!ok) throw new MeasureError(result);
  return result;
}

// A library handle is released once its object is closed, or collected, and
// no measurement is still running with it.
const released = new FinalizationRegistry((state) => {
  if (state.handle !== null) state.free(state.handle);
});

class NativeHandle {
  constructor(handle, what, free) {
    this._state = { handle, what, free, running: 0, closed: false };
    released.register(this, this._state, this._state);
  }

  // The handle, kept from being freed until _end().
  _begin() {
    const state = this._state;
    if (state.closed) throw new Error(`revcheck: the ${state.what} is closed`);
    state.running++;
    return state.handle;
  }

  _end() {
    const state = this._state;
    if (--state.running === 0 && state.closed) this._release();
  }

  _release() {
    const state = this._state;
    released.unregister(state);
    state.free(state.handle);
    state.handle = null;
  }

  // Releases the handle (after the measurements still running).
  close() {
    const state = this._state;
    if (state.closed) return;
    state.closed = true;
    if (state.running === 0) this._release();
  }
}

// Three files read once into memory (load): a snapshot, which a later change
// to the files does not change. Any number of measurements use it at once.
class Files extends NativeHandle {
  constructor(handle) {
    super(handle, 'file set', (files) => native.filesFree(files));
  }
}

// How each argument of measureBytesSync is given to the library: the
// memory itself, never a copy. koffi passes memory of no bytes as a null
// pointer, which the library takes for no file at all ('no-path'): an empty
// buffer goes as a byte of its own with size 0, and is skipped as empty.
const NO_BYTES = Buffer.alloc(1);

function span(data) {
  if (data === null || data === undefined) return { data: null, size: 0 };
  if ((ArrayBuffer.isView(data) || data instanceof ArrayBuffer || data instanceof SharedArrayBuffer) &&
      data.byteLength === 0) {
    return { data: NO_BYTES, size: 0 };
  }
  if (ArrayBuffer.isView(data) || data instanceof ArrayBuffer) return { data, size: data.byteLength };
  if (data instanceof SharedArrayBuffer) return { data: new Uint8Array(data), size: data.byteLength };
  throw new TypeError('revcheck: measureBytesSync takes Buffers, typed arrays, DataViews, ArrayBuffers or null');
}

// Runs fn on a worker with args and then out, the result's words; settles
// with the result (a MeasureError when the library gave 0). The handles that
// owners began are ended exactly once, whatever fails on the way.
function onWorker(owners, fn, args, settle) {
  return new Promise((resolve, reject) => {
    let ended = false;
    const finish = (error, value) => {
      if (ended) return;
      ended = true;
      for (const owner of owners) owner._end();
      if (error) return reject(error);
      try {
        resolve(settle(value));
      } catch (failure) {
        reject(failure);
      }
    };
    try {
      callOnWorker(fn, args, finish);
    } catch (error) {
      finish(error);
    }
  });
}

class Formula extends NativeHandle {
  constructor(handle, text) {
    super(handle, 'formula', (formula) => native.free(formula));
    this.text = text;
  }

  // Measures host, file2 and file3 in turn on a worker thread, A, B and C
  // carrying over from file to file.
  measure(host, file2, file3) {
    // A bad path or a closed formula rejects, as a failed measurement does.
    let args;
    try {
      args = [cPath(host), cPath(file2), cPath(file3)];
      args.unshift(this._begin());
    } catch (error) {
      return Promise.reject(error);
    }
    const out = resultWords();
    args.push(out);
    return onWorker([this], native.measure, args, (ok) => checkedResult(out, ok));
  }

  // The same on the calling thread.
  measureSync(host, file2, file3) {
    const args = [cPath(host), cPath(file2), cPath(file3)];
    const handle = this._begin();
    let ok;
    try {
      ok = native.measure(handle, ...args, syncResult);
    } finally {
      this._end();
    }
    return checkedResult(syncResult, ok);
  }

  // Measures a loaded set (load) on the calling thread: the result of
  // measureSync over the files as they were loaded, from memory.
  measureFilesSync(files) {
    if (!(files instanceof Files)) throw new TypeError('revcheck: measureFilesSync takes the Files of load');
    const handle = this._begin();
    let ok;
    try {
      const filesHandle = files._begin();
      try {
        ok = native.measureFiles(handle, filesHandle, syncResult);
      } finally {
        files._end();
      }
    } finally {
      this._end();
    }
    return checkedResult(syncResult, ok);
  }

  // Measures three buffers as if they were the files' bytes, in place.
  measureBytesSync(host, file2, file3) {
    const spans = [span(host), span(file2), span(file3)];
    const handle = this._begin();
    let ok;
    try {
      ok = native.measureMemory(handle, spans, syncResult);
    } finally {
      this._end();
    }
    return checkedResult(syncResult, ok);
  }
}

// Compiles a whole formula text: seed assignments, then the step formula
// (null or empty: seeds 0 and the default step). Throws FormulaError.
function compile(formula) {
  const handleOut = [null];
  const error = {};
  if (formula !== null && formula !== undefined && typeof formula !== 'string') {
    throw new TypeError(`revcheck: a formula is a string, null or undefined, not ${typeof formula}`);
  }
  const text = formula === null || formula === undefined ? '' : withoutNul(formula, 'formula');
  if (!native.compile(text, handleOut, error)) {
    throw new FormulaError(error.message, statusName(error.status),
                           error.position < 0 ? null : error.position);
  }
  return new Formula(handleOut[0], text);
}

// Reads host, file2 and file3 whole into memory once, for measureFilesSync
// and measureMany. A file is skipped as measure skips it. Throws LoadError.
function load(host, file2, file3) {
  const paths = [cPath(host), cPath(file2), cPath(file3)];
  const handleOut = [null];
  const error = {};
  if (!native.filesLoad(...paths, handleOut, error)) throw new LoadError(error.message, statusName(error.status));
  return new Files(handleOut[0]);
}

// measureMany lays its jobs out as the library's revcheck_job array: the
// formula's and the files' handles (pointer words), then the result.
const POINTER_WORDS = native.JOB_SIZE / native.POINTER_SIZE;
const FILES_WORD = native.JOB_FILES_OFFSET / native.POINTER_SIZE;
const JOB_WORDS = native.JOB_SIZE / 4;
const RESULT_WORD = native.JOB_RESULT_OFFSET / 4;
const pointerWords = native.POINTER_SIZE === 8 ? (memory) => new BigUint64Array(memory)
  : (memory) => new Uint32Array(memory);
const pointerWord = native.POINTER_SIZE === 8 ? BigInt : Number;

// Measures each [formula, files] pair of jobs in one call of the library
// on a worker, on up to threads of its threads (0: as many as the cores
// this process may use). Resolves to the results in the jobs' order; a job
// that failed has its own status in its result, and the others are
// measured all the same.
function measureMany(jobs, options = {}) {
  const owners = [];
  let memory;
  let count;
  let threads;
  try {
    threads = options.threads === undefined ? 0 : options.threads;
    if (!Number.isInteger(threads) || threads < 0 || threads > 0xffffffff) {
      throw new TypeError('revcheck: threads is 0 (the library picks) or a count of threads');
    }
    if (jobs === null || jobs === undefined || typeof jobs[Symbol.iterator] !== 'function') {
      throw new TypeError('revcheck: measureMany takes an array (or iterable) of [formula, files] pairs');
    }
    const list = Array.from(jobs);
    for (const job of list) {
      if (!Array.isArray(job) || job.length !== 2 || !(job[0] instanceof Formula) || !(job[1] instanceof Files)) {
        throw new TypeError('revcheck: measureMany takes [formula, files] pairs of a Formula and the Files of load');
      }
    }
    // Each formula and set once: its handle is kept until the call ends.
    for (const owner of new Set(list.flat())) {
      owner._begin();
      owners.push(owner);
    }
    count = list.length;
    memory = new ArrayBuffer(count * native.JOB_SIZE);
    const pointers = pointerWords(memory);
    list.forEach(([formula, files], k) => {
      pointers[k * POINTER_WORDS] = pointerWord(formula._state.handle);
      pointers[k * POINTER_WORDS + FILES_WORD] = pointerWord(files._state.handle);
    });
  } catch (error) {
    for (const owner of owners) owner._end();
    return Promise.reject(error);
  }
  if (count === 0) return Promise.resolve([]);
  return onWorker(owners, native.measureMany, [memory, count, threads], () => {
    const words = new Uint32Array(memory);
    return Array.from({ length: count }, (_, k) => readResult(words, k * JOB_WORDS + RESULT_WORD));
  });
}

// The version number of a file and its stamp line (name, UTC last-write
// time, size): { version: 0, stamp: '' } for a file without them. stamp
// reads the line's bytes as UTF-8; stampBytes is the bytes themselves, also
// when they are not UTF-8 (a name cut inside a character, or any name's).
function versionStamp(path) {
  if (path === null || path === undefined) throw new TypeError('revcheck: versionStamp needs a path');
  const version = [0];
  const stamp = Buffer.alloc(native.STAMP_CAPACITY);
  if (!native.versionStamp(cPath(path), version, stamp, stamp.length)) {
    throw new Error(`revcheck: versionStamp: ${statusName(6)}`);
  }
  const end = stamp.indexOf(0);
  const stampBytes = stamp.subarray(0, end < 0 ? stamp.length : end);
  return { version: version[0], stamp: stampBytes.toString('utf8'), stampBytes };
}

// CheckRevision in one call, with the host module file named (a Node
// process's own executable is node, never the program to fingerprint). A
// refused formula rejects with a FormulaError whose revision holds what
// CheckRevision still delivers: the version, the stamp and the checksum 0.
async function checkRevision(versionFile, file2, file3, formula, { host } = {}) {
  if (host === undefined) throw new TypeError('revcheck: checkRevision needs { host }');
  const { version, stamp, stampBytes } = versionStamp(versionFile);
  let compiled;
  try {
    compiled = compile(formula);
  } catch (error) {
    if (error instanceof FormulaError) error.revision = { version, stamp, stampBytes, checksum: 0 };
    throw error;
  }
  try {
    const result = await compiled.measure(host, file2, file3);
    return { version, stamp, stampBytes, checksum: result.checksum };
  } finally {
    compiled.close();
  }
}

// Names alone, and the one property with a value last: Node finds the named
// exports of an ES module's `import { compile } from 'revcheck'` by reading
// this literal, up to the first value that is not a plain name.
module.exports = {
  compile, load, measureMany, Formula, Files, FormulaError, LoadError, MeasureError, versionStamp, checkRevision,
  statusName, SAMPLE, SAMPLE_FORMULA,
  version: require('./package.json').version,
};
