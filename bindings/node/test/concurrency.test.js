'use strict';
// Many measurements run at once on worker threads, with one formula or with
// formulas of their own: every result is the one measureSync gives. (How much
// they gain from running in parallel is measured by make bench, not here.)
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const revcheck = require('..');
const native = require('../lib/native');
const { withTempDir } = require('./support');

const CONCURRENT = 8;
const ROUNDS = 20;

function fileSets(dir, count) {
  return Array.from({ length: count }, (_, k) => ['host', 'file2', 'file3'].map((name) => {
    const file = path.join(dir, `${name}${k}.bin`);
    fs.writeFileSync(file, Buffer.from(Array.from({ length: 4096 + 512 * k }, (_, i) => (i * (k + 3) + name.length) & 0xff)));
    return file;
  }));
}

test('concurrent measurements with one formula agree with measureSync', () => withTempDir(async (dir) => {
  const sets = fileSets(dir, CONCURRENT);
  const formula = revcheck.compile('A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B');
  const want = sets.map((files) => formula.measureSync(...files));
  assert.equal(new Set(want.map((r) => r.checksum)).size, CONCURRENT);
  for (let round = 0; round < ROUNDS; round++) {
    assert.deepEqual(await Promise.all(sets.map((files) => formula.measure(...files))), want);
  }
  formula.close();
}));

test('closing while measurements run releases the formula after them', () => withTempDir(async (dir) => {
  const [files] = fileSets(dir, 1);
  const formula = revcheck.compile('4 A=A+S B=B^A C=C-B');
  const want = formula.measureSync(...files);
  const running = Array.from({ length: CONCURRENT }, () => formula.measure(...files));
  formula.close();
  assert.deepEqual(await Promise.all(running), Array(CONCURRENT).fill(want));
  await assert.rejects(formula.measure(...files), /closed/);
}));

test('formulas compiled side by side measure apart', () => withTempDir(async (dir) => {
  const [files] = fileSets(dir, 1);
  const formulas = Array.from({ length: CONCURRENT }, (_, k) => revcheck.compile(`A=${k} 4 A=A+S B=B^A C=C-B`));
  const want = formulas.map((formula) => formula.measureSync(...files));
  assert.deepEqual(await Promise.all(formulas.map((formula) => formula.measure(...files))), want);
  assert.equal(new Set(want.map((r) => r.checksum)).size, CONCURRENT);
  formulas.forEach((formula) => formula.close());
}));

// Records the handles freed through the library, passing the calls on.
function recordFrees(t) {
  const freed = [];
  for (const name of ['free', 'filesFree']) {
    const real = native[name];
    t.mock.method(native, name, (handle) => {
      freed.push(handle);
      return real(handle);
    });
  }
  return freed;
}

test('a thousand promises on one formula resolve, and close() then frees it', (t) => withTempDir(async (dir) => {
  // Beyond koffi's limit of asynchronous calls (256) the calls wait in the
  // package, never rejected; after close() the library frees the handle once
  // the last of them has ended.
  const [files] = fileSets(dir, 1);
  const freed = recordFrees(t);
  const handles = [];
  for (let k = 0; k < 10; k++) {
    const formula = revcheck.compile(`4 A=A+S ${'B=B^A '.repeat(k)}C=C-B`);
    handles.push(formula._state.handle);
    const want = formula.measureSync(...files);
    const running = Array.from({ length: 1000 }, () => formula.measure(...files));
    formula.close();
    assert.deepEqual(await Promise.all(running), Array(1000).fill(want));
    assert.equal(formula._state.handle, null);
  }
  // Each formula freed once, by the library's own call: the built code of a
  // step outlives its formulas in the library's cache of steps, so the
  // process's mappings no longer tell a leaked formula from a freed one.
  assert.deepEqual(freed, handles);
}));

test('a call that koffi refuses at once still ends, so close() frees the formula', (t) => withTempDir(async (dir) => {
  const [files] = fileSets(dir, 1);
  const freed = recordFrees(t);
  const formula = revcheck.compile('4 A=A+S B=B^A C=C-B');
  const handle = formula._state.handle;
  const realMeasure = native.measure;
  native.measure = { async: () => { throw new Error('Too many asynchronous calls are running'); } };
  t.after(() => { native.measure = realMeasure; });
  await assert.rejects(formula.measure(...files), /asynchronous calls/);
  assert.equal(formula._state.running, 0);
  formula.close();
  assert.deepEqual(freed, [handle]);
}));

test('closing while measureMany runs frees the formula and the set after it', (t) => withTempDir(async (dir) => {
  const sets = fileSets(dir, CONCURRENT);
  const freed = recordFrees(t);
  const formula = revcheck.compile('A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B');
  const loaded = sets.map((paths) => revcheck.load(...paths));
  const want = sets.map((paths) => formula.measureSync(...paths));
  const handles = [formula, ...loaded].map((owner) => owner._state.handle);
  const jobs = Array.from({ length: 4000 }, (_, k) => [formula, loaded[k % CONCURRENT]]);
  const running = revcheck.measureMany(jobs, { threads: 4 });
  formula.close();
  loaded.forEach((files) => files.close());
  assert.deepEqual(freed, []);
  assert.deepEqual(await running, jobs.map((_, k) => want[k % CONCURRENT]));
  assert.deepEqual(freed.sort(), handles.sort());
  await assert.rejects(revcheck.measureMany(jobs), /closed/);
}));

test('many measureMany calls at once agree with measureFilesSync', () => withTempDir(async (dir) => {
  const sets = fileSets(dir, CONCURRENT);
  const formulas = Array.from({ length: 10 }, (_, k) => revcheck.compile(`A=${k} 4 A=A+S B=B^A C=C-B`));
  const loaded = sets.map((paths) => revcheck.load(...paths));
  const jobs = formulas.flatMap((formula) => loaded.map((files) => [formula, files]));
  const want = jobs.map(([formula, files]) => formula.measureFilesSync(files));
  const calls = Array.from({ length: 300 }, (_, k) => revcheck.measureMany(jobs, { threads: k % 4 }));
  for (const got of await Promise.all(calls)) assert.deepEqual(got, want);
  formulas.forEach((formula) => formula.close());
  loaded.forEach((files) => files.close());
}));
