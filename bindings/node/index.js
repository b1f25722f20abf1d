'use strict';
// revcheck: fingerprints a program's installation. A formula is compiled
// once into x86 machine code; it then measures any number of file triples.
// measure() runs on a worker thread and returns a Promise, so that the event
// loop goes on and many measurements run in parallel.
const { fileURLToPath } = require('node:url');
const native = require('./lib/native');

const SAMPLE_FORMULA = 'A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B';

// The library's names, asked once: a measurement's status is looked up here.
const statusNames = Array.from({ length: 7 }, (_, status) => native.statusName(status));

function statusName(status) {
  return statusNames[status] || native.statusName(status);
}

class FormulaError extends Error {
  constructor(message, status, position) {
    super(message);
    this.name = 'FormulaError';
    this.status = status;
    this.position = position;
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

function toResult(out) {
  return {
    checksum: out.checksum, a: out.a, b: out.b, c: out.c, measured: out.measured,
    status: statusName(out.status),
  };
}

// A handle is released once its formula is closed, or collected, and no
// measurement is still running with it.
const released = new FinalizationRegistry((state) => {
  if (state.handle !== null) native.free(state.handle);
});

class Formula {
  constructor(handle, text) {
    this.text = text;
    this._state = { handle, running: 0, closed: false };
    released.register(this, this._state, this._state);
  }

  _begin() {
    if (this._state.closed) throw new Error('revcheck: the formula is closed');
    this._state.running++;
    return this._state.handle;
  }

  _end() {
    const state = this._state;
    if (--state.running === 0 && state.closed) this._release();
  }

  _release() {
    const state = this._state;
    released.unregister(state);
    native.free(state.handle);
    state.handle = null;
  }

  // Measures host, file2 and file3 in turn on a worker thread, A, B and C
  // carrying over from file to file.
  measure(host, file2, file3) {
    // A bad path or a closed formula rejects, as a failed measurement does.
    let args;
    let handle;
    try {
      args = [cPath(host), cPath(file2), cPath(file3)];
      handle = this._begin();
    } catch (error) {
      return Promise.reject(error);
    }
    const out = {};
    return new Promise((resolve, reject) => {
      native.measure.async(handle, ...args, out, (error, ok) => {
        this._end();
        if (error) return reject(error);
        const result = toResult(out);
        if (!ok) return reject(new MeasureError(result));
        resolve(result);
      });
    });
  }

  // The same on the calling thread.
  measureSync(host, file2, file3) {
    const args = [cPath(host), cPath(file2), cPath(file3)];
    const handle = this._begin();
    const out = {};
    let ok;
    try {
      ok = native.measure(handle, ...args, out);
    } finally {
      this._end();
    }
    const result = toResult(out);
    if (!ok) throw new MeasureError(result);
    return result;
  }

  // Releases the compiled formula (after the measurements still running).
  close() {
    const state = this._state;
    if (state.closed) return;
    state.closed = true;
    if (state.running === 0) this._release();
  }
}

// Compiles a whole formula text: seed assignments, then the step formula
// (null or empty: seeds 0 and the default step). Throws FormulaError.
function compile(formula) {
  const handleOut = [null];
  const error = {};
  const text = formula === null || formula === undefined ? '' : withoutNul(String(formula), 'formula');
  if (!native.compile(text, handleOut, error)) {
    throw new FormulaError(error.message, statusName(error.status),
                           error.position < 0 ? null : error.position);
  }
  return new Formula(handleOut[0], text);
}

// The version number of a file and its stamp line (name, UTC last-write
// time, size): { version: 0, stamp: '' } for a file without them.
function versionStamp(path) {
  const version = [0];
  const stamp = Buffer.alloc(native.STAMP_CAPACITY);
  native.versionStamp(cPath(path), version, stamp, stamp.length);
  const end = stamp.indexOf(0);
  return { version: version[0], stamp: stamp.toString('utf8', 0, end < 0 ? stamp.length : end) };
}

// CheckRevision in one call, with the host module file named (a Node
// process's own executable is node, never the program to fingerprint).
async function checkRevision(versionFile, file2, file3, formula, { host } = {}) {
  if (host === undefined) throw new TypeError('revcheck: checkRevision needs { host }');
  const { version, stamp } = versionStamp(versionFile);
  const compiled = compile(formula);
  try {
    const result = await compiled.measure(host, file2, file3);
    return { version, stamp, checksum: result.checksum };
  } finally {
    compiled.close();
  }
}

module.exports = {
  compile, Formula, FormulaError, MeasureError, versionStamp, checkRevision, statusName,
  version: require('./package.json').version,
  SAMPLE_FORMULA,
};
