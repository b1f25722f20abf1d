'use strict';
// Refused formulas throw FormulaError with the C library's status, position
// and message; misuse throws before reaching the library.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const revcheck = require('..');
const { sample } = require('./support');

const refusals = [
  ['4 A=A*S', 'not-compiled'],
  ['4 A=A+', 'not-compiled'],
  ['4 ' + 'A=A+S '.repeat(50), 'too-long'],
  ['4 A=A+D', 'unconfined'],
  ['4 A=T', 'unconfined'],
  ['4 A=SA', 'unconfined'],
  ['4 S=A', 'unconfined'],
];

for (const [text, status] of refusals) {
  test(`${text.slice(0, 20)} is refused as ${status}`, () => {
    let caught;
    assert.throws(() => revcheck.compile(text), (error) => (caught = error) instanceof revcheck.FormulaError);
    assert.equal(caught.status, status);
    assert.ok(caught.position === null || (caught.position >= 0 && caught.position < text.length), String(caught.position));
    assert.ok(caught.message.length > 0);
  });
}

test('checkRevision rejects a refused formula, and needs the host named', async () => {
  const args = [sample['one.dll'], sample['file2.bin'], sample['file3.bin']];
  await assert.rejects(revcheck.checkRevision(...args, '4 A=A*S', { host: sample['host.bin'] }),
                       (error) => error instanceof revcheck.FormulaError && error.status === 'not-compiled' &&
                         // What CheckRevision still delivers on a refusal.
                         error.revision.version === 0x02000B2C &&
                         error.revision.stamp === 'one.dll 12/31/99 23:59:58 1500' && error.revision.checksum === 0);
  await assert.rejects(revcheck.checkRevision(...args, '4 A=A+S'), TypeError);
});

test('an empty formula is the default step', () => {
  const files = [sample['host.bin'], sample['file2.bin'], sample['file3.bin']];
  const results = ['', null, '4 B=B+S C=C^B'].map((text) => {
    const formula = revcheck.compile(text);
    const result = formula.measureSync(...files);
    formula.close();
    return result;
  });
  assert.deepEqual(results[0], results[2]);
  assert.deepEqual(results[1], results[2]);
});

test('a closed formula refuses to measure', async () => {
  const formula = revcheck.compile('4 A=A+S');
  formula.close();
  formula.close();
  assert.throws(() => formula.measureSync(sample['host.bin'], null, null), /closed/);
  await assert.rejects(formula.measure(sample['host.bin'], null, null), /closed/);
});

test('status names', () => {
  const names = ['ok', 'too-long', 'not-compiled', 'unconfined', 'no-memory', 'file-unreadable', 'bad-argument'];
  names.forEach((name, status) => assert.equal(revcheck.statusName(status), name));
  // Beyond a C int, no wrapping onto a status.
  for (const status of [7, -1, 2 ** 31, 2 ** 32, 2 ** 32 + 1, -(2 ** 31) - 1, 2 ** 53]) {
    assert.equal(revcheck.statusName(status), 'unknown', String(status));
  }
  // No truncation either: what is no integer is a TypeError.
  for (const status of [1.5, 0.5, NaN, Infinity, '1', null, undefined, 1n]) {
    assert.throws(() => revcheck.statusName(status), TypeError, String(status));
  }
});

test('versionStamp of no file is a TypeError, not a file without a version', () => {
  for (const path of [null, undefined]) assert.throws(() => revcheck.versionStamp(path), TypeError);
});

test('a NUL in a path or formula is refused, never cut short', async () => {
  // Cut at the NUL, each of these would name the sample's host file.
  const host = sample['host.bin'];
  const formula = revcheck.compile('4 A=A+S');
  for (const path of [`${host}\0.other`, Buffer.from(`${host}\0.other`)]) {
    assert.throws(() => formula.measureSync(path, null, null), /NUL/);
    await assert.rejects(formula.measure(path, null, null), /NUL/);
    assert.throws(() => revcheck.versionStamp(path), /NUL/);
  }
  formula.close();
  assert.throws(() => revcheck.compile('4 A=A+S\0 B=B^S'), /NUL/);
  // A 0 digit is not a NUL.
  assert.equal(revcheck.compile('A=10 4 A=A+S').measureSync(host, null, null).status, 'ok');
});

test('the structs are laid out as the C header pins them', () => {
  // The sizes and offsets that tests/service/struct_layout_test.c pins: a
  // struct the library fills must be as large as the one it writes.
  const koffi = require('koffi');
  require('../lib/native');
  assert.equal(koffi.sizeof('revcheck_error'), 192);
  assert.deepEqual(['position', 'message', 'reserved'].map((m) => koffi.offsetof('revcheck_error', m)), [4, 8, 168]);
  assert.equal(koffi.sizeof('revcheck_result'), 64);
  assert.deepEqual(['a', 'b', 'c', 'measured', 'status', 'skipped', 'skip_error', 'reserved']
    .map((m) => koffi.offsetof('revcheck_result', m)), [4, 8, 12, 16, 20, 24, 36, 48]);
});

test('a formula of another type is a TypeError', () => {
  for (const formula of [42, 4.5, ['4 A=A+S'], Buffer.from('4 A=A+S'), {}]) {
    assert.throws(() => revcheck.compile(formula), TypeError, String(formula));
  }
});

test('an unknown REVCHECK_ENGINE warns when the package loads', () => {
  const { spawnSync } = require('node:child_process');
  const path = require('node:path');
  const load = ['-e', `require(${JSON.stringify(path.join(__dirname, '..'))})`];
  const warned = spawnSync(process.execPath, load, { env: { ...process.env, REVCHECK_ENGINE: 'bogus' } });
  assert.equal(warned.status, 0, warned.stderr.toString());
  assert.match(warned.stderr.toString(), /REVCHECK_ENGINE='bogus' names no engine/);
  const quiet = spawnSync(process.execPath, load, { env: { ...process.env, REVCHECK_ENGINE: 'portable' } });
  assert.doesNotMatch(quiet.stderr.toString(), /REVCHECK_ENGINE/);
});
