'use strict';
// Loaded file sets, buffers and many measurements in one call give what
// measureSync gives over the same files (which the checksum tests hold to
// the tool), and refuse what they cannot measure.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const koffi = require('koffi');
const revcheck = require('..');
const native = require('../lib/native');
const { sample, random, generatedFormula, withTempDir } = require('./support');

const sampleFiles = () => [sample['host.bin'], sample['file2.bin'], sample['file3.bin']];

test('the sample through load and measureFilesSync', () => {
  const formula = revcheck.compile(revcheck.SAMPLE_FORMULA);
  const files = revcheck.load(...sampleFiles());
  assert.equal(formula.measureFilesSync(files).checksum, 0x44202C3E);
  assert.deepEqual(formula.measureFilesSync(files), formula.measureSync(...sampleFiles()));
  files.close();
  formula.close();
});

test('generated formulas and files agree with measureSync', () => withTempDir(async (dir) => {
  const rng = random(20261218);
  const sizes = () => rng.pick([0, 1, rng.int(2, 1023), 1023, 1024, 1025, 4096, rng.int(1026, 9000)]);
  const sets = Array.from({ length: 6 }, (_, k) => ['host', 'file2', 'file3'].map((name) => {
    const file = path.join(dir, `${name}${k}.bin`);
    fs.writeFileSync(file, Buffer.from(Array.from({ length: sizes() }, () => rng.int(0, 255))));
    return file;
  }));
  const loaded = sets.map((paths) => revcheck.load(...paths));
  const contents = sets.map((paths) => paths.map((file) => fs.readFileSync(file)));
  const formulas = [];
  while (formulas.length < 40) {
    try {
      formulas.push(revcheck.compile(generatedFormula(rng)));
    } catch (error) {
      assert.ok(error instanceof revcheck.FormulaError);
    }
  }
  const jobs = [];
  const want = [];
  for (const formula of formulas) {
    sets.forEach((paths, k) => {
      const alone = formula.measureSync(...paths);
      assert.deepEqual(formula.measureFilesSync(loaded[k]), alone, formula.text);
      assert.deepEqual(formula.measureBytesSync(...contents[k]), alone, formula.text);
      jobs.push([formula, loaded[k]]);
      want.push(alone);
    });
  }
  for (const threads of [0, 1, 3, 64]) assert.deepEqual(await revcheck.measureMany(jobs, { threads }), want);
  // Any iterable of pairs.
  assert.deepEqual(await revcheck.measureMany(jobs.values()), want);
  // The cases differ: the comparison is not of one answer over and over.
  assert.ok(new Set(want.map((result) => result.checksum)).size > 20);
  formulas.forEach((formula) => formula.close());
  loaded.forEach((files) => files.close());
}));

test('load skips files as measure skips them, and keeps a snapshot', () => withTempDir(async (dir) => {
  const present = path.join(dir, 'present.bin');
  fs.writeFileSync(present, Buffer.alloc(2048, 7));
  const empty = path.join(dir, 'empty.bin');
  fs.writeFileSync(empty, '');
  const missing = path.join(dir, 'missing.bin');
  const formula = revcheck.compile('4 B=B+S C=C^B');
  for (const [paths, measured] of [[[present, missing, present], 0b101], [[null, present, null], 0b010],
    [[empty, Buffer.from(present), dir], 0b010], [[missing, undefined, empty], 0]]) {
    const files = revcheck.load(...paths);
    assert.deepEqual(formula.measureFilesSync(files), formula.measureSync(...paths));
    assert.equal(formula.measureFilesSync(files).measured, measured);
    files.close();
  }
  const files = revcheck.load(present, null, null);
  const before = formula.measureFilesSync(files);
  fs.writeFileSync(present, Buffer.alloc(4096, 9));
  assert.deepEqual(formula.measureFilesSync(files), before);
  assert.notDeepEqual(formula.measureSync(present, null, null), before);
  files.close();
  formula.close();
}));

test('buffers of every kind are measured in place', () => {
  const contents = sampleFiles().map((file) => fs.readFileSync(file));
  const formula = revcheck.compile(revcheck.SAMPLE_FORMULA);
  const want = formula.measureSync(...sampleFiles());
  const kinds = {
    Buffer: (data) => data,
    Uint8Array: (data) => new Uint8Array(data),
    // One byte in: the span is unaligned, and only the view's bytes count.
    'unaligned subarray': (data) => Buffer.concat([Buffer.from([0xff]), data, Buffer.from([0xff])]).subarray(1, -1),
    DataView: (data) => new DataView(new Uint8Array(data).buffer),
    ArrayBuffer: (data) => new Uint8Array(data).buffer,
    SharedArrayBuffer: (data) => {
      const shared = new SharedArrayBuffer(data.length);
      new Uint8Array(shared).set(data);
      return shared;
    },
  };
  for (const [kind, convert] of Object.entries(kinds)) {
    assert.deepEqual(formula.measureBytesSync(...contents.map(convert)), want, kind);
  }
  // Words are bytes too, in the machine's order.
  const words = new Uint32Array(new Uint8Array(contents[0].subarray(0, contents[0].length & ~3)).buffer);
  assert.deepEqual(formula.measureBytesSync(words, null, undefined),
                   formula.measureBytesSync(contents[0].subarray(0, contents[0].length & ~3), null, null));
  // No bytes are an empty file, no buffer a file with no path: the same
  // measurement, each skipped for its own reason.
  const empty = path.join(os.tmpdir(), `revcheck-node-empty-${process.pid}.bin`);
  fs.writeFileSync(empty, Buffer.alloc(0));
  assert.deepEqual(formula.measureBytesSync(contents[0], Buffer.alloc(0), null),
                   formula.measureSync(sample['host.bin'], empty, null));
  fs.rmSync(empty);
  assert.equal(formula.measureBytesSync(null, new ArrayBuffer(0), undefined).measured, 0);
  formula.close();
});

test('what is no file set or buffer is refused', async () => {
  const formula = revcheck.compile(revcheck.SAMPLE_FORMULA);
  const files = revcheck.load(...sampleFiles());
  for (const bad of ['text', 42, [1, 2], {}]) {
    assert.throws(() => formula.measureBytesSync(Buffer.from('good'), bad, null), TypeError);
  }
  for (const bad of [null, undefined, sampleFiles(), {}]) {
    assert.throws(() => formula.measureFilesSync(bad), TypeError);
  }
  for (const jobs of [[[formula, null]], [[null, files]], [[files, formula]], [[formula]], [[formula, files, files]],
    [formula], 42, null]) {
    await assert.rejects(revcheck.measureMany(jobs), TypeError);
  }
  for (const threads of [-1, 2 ** 32, 1.5, '8', null]) {
    await assert.rejects(revcheck.measureMany([[formula, files]], { threads }), TypeError);
  }
  assert.deepEqual(await revcheck.measureMany([]), []);
  assert.deepEqual(await revcheck.measureMany([[formula, files]], { threads: 2 ** 32 - 1 }),
                   [formula.measureFilesSync(files)]);
  // The refused calls kept nothing.
  assert.deepEqual([formula._state.running, files._state.running], [0, 0]);
  files.close();
  formula.close();
});

test('closed sets and formulas refuse to measure', async () => {
  const formula = revcheck.compile(revcheck.SAMPLE_FORMULA);
  const files = revcheck.load(...sampleFiles());
  const other = revcheck.load(...sampleFiles());
  files.close();
  files.close();
  assert.throws(() => formula.measureFilesSync(files), /closed/);
  await assert.rejects(revcheck.measureMany([[formula, other], [formula, files]]), /closed/);
  assert.deepEqual([formula._state.running, other._state.running], [0, 0]);
  assert.equal(formula.measureFilesSync(other).checksum, 0x44202C3E);
  formula.close();
  assert.throws(() => formula.measureBytesSync(Buffer.from('data'), null, null), /closed/);
  await assert.rejects(revcheck.measureMany([[formula, other]]), /closed/);
  other.close();
});

test('a failed load throws LoadError with the library\'s status and message', (t) => {
  // A file that opens but cannot be read whole is made by the C tests'
  // fault injection; here the library's answer is stood in for.
  t.mock.method(native, 'filesLoad', (host, file2, file3, filesOut, error) => {
    Object.assign(error, { status: 5, message: 'file2 could not be read whole' });
    return 0;
  });
  assert.throws(() => revcheck.load(...sampleFiles()), (error) => error instanceof revcheck.LoadError &&
    error.status === 'file-unreadable' && error.message === 'file2 could not be read whole');
});

test('a NUL in a loaded path is refused', () => {
  for (const file of [`${sample['host.bin']}\0.other`, Buffer.from(`${sample['host.bin']}\0.other`)]) {
    assert.throws(() => revcheck.load(null, file, null), /NUL/);
  }
});

test('the span and job structs have the C layout', () => {
  // As tests/service/struct_layout_test.c pins them (errors.test.js checks
  // the result and error structs).
  const pointer = koffi.sizeof('void *');
  assert.deepEqual([koffi.sizeof('revcheck_span'), koffi.offsetof('revcheck_span', 'size')], [2 * pointer, pointer]);
  assert.deepEqual([koffi.sizeof('revcheck_job'), koffi.offsetof('revcheck_job', 'files'),
                    koffi.offsetof('revcheck_job', 'result')], [2 * pointer + 64, pointer, 2 * pointer]);
  assert.equal(native.versionNumber(), 10100);
});
