'use strict';
// Many measurements run at once on worker threads, with one formula or with
// formulas of their own: every result is the one measureSync gives. (How much
// they gain from running in parallel is measured by make bench, not here.)
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const revcheck = require('..');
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
