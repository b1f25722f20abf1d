'use strict';
// The package gives the tool's results: the same checksums, final A, B and C,
// versions and stamps, on generated formulas and files of every kind of length.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { test } = require('node:test');
const revcheck = require('..');
const { sample, toolJson, toolVersion, hex, random, generatedFormula, withTempDir } = require('./support');

const files = () => [sample['host.bin'], sample['file2.bin'], sample['file3.bin']];

test('the sample gives the tool\'s lines', async () => {
  const revision = await revcheck.checkRevision(sample['one.dll'], sample['file2.bin'], sample['file3.bin'],
                                                revcheck.SAMPLE_FORMULA, { host: sample['host.bin'] });
  const { code, json } = toolJson(sample['host.bin'], sample['one.dll'], sample['file2.bin'], sample['file3.bin'],
                                  revcheck.SAMPLE_FORMULA);
  assert.equal(code, 0);
  assert.deepEqual([hex(revision.version), revision.stamp, hex(revision.checksum)],
                   [json.version, json.stamp, json.checksum]);
  const stamp = 'one.dll 12/31/99 23:59:58 1500';
  assert.deepEqual(revision, { version: 0x02000B2C, stamp, stampBytes: Buffer.from(stamp), checksum: 0x44202C3E });
});

const SAMPLE_STAMP = 'one.dll 12/31/99 23:59:58 1500';
const INSTALL_TIME = 1798000000; // a time such as an installer gives the files
const packageDir = path.join(__dirname, '..');
const installedVersionFile = path.join(require('../lib/sample').installedDir, 'one.dll');

// What a fresh process that runs CODE prints, after PRELUDE (before the package loads).
function nodePrints(code, prelude = '') {
  return execFileSync(process.execPath, ['-e', `${prelude}; const r = require(${JSON.stringify(packageDir)}); ${code}`])
    .toString();
}

test('SAMPLE gives the documented stamp and the sample\'s checksum', () => {
  const s = revcheck.SAMPLE;
  assert.equal(revcheck.versionStamp(s.versionFile).stamp, SAMPLE_STAMP);
  const formula = revcheck.compile(s.formula);
  assert.equal(formula.measureSync(s.host, s.file2, s.file3).checksum, 0x44202C3E);
  formula.close();
});

test('loading leaves the sample alone; its first use gives the documented time', () => {
  fs.utimesSync(installedVersionFile, INSTALL_TIME, INSTALL_TIME);
  assert.equal(nodePrints(`console.log(Math.floor(require('fs').statSync(${JSON.stringify(installedVersionFile)}).mtimeMs / 1000))`),
               `${INSTALL_TIME}\n`);
  assert.equal(nodePrints('console.log(r.SAMPLE.versionFile, r.versionStamp(r.SAMPLE.versionFile).stamp)'),
               `${installedVersionFile} ${SAMPLE_STAMP}\n`);
});

test('a sample that cannot be changed is used from a copy', () => {
  // A read-only install, or one of another user: the installed file keeps
  // its time, and the paths name a copy in a folder of its own.
  fs.utimesSync(installedVersionFile, INSTALL_TIME, INSTALL_TIME);
  const readOnly = "const fs = require('fs'), real = fs.utimesSync; fs.utimesSync = (file, ...rest) => { " +
    `if (require('path').resolve(String(file)) === ${JSON.stringify(installedVersionFile)}) ` +
    "throw Object.assign(new Error('EROFS: read-only file system'), { code: 'EROFS' }); return real(file, ...rest); }";
  const got = JSON.parse(nodePrints('const s = r.SAMPLE, f = r.compile(s.formula); console.log(JSON.stringify({ ' +
    'versionFile: s.versionFile, stamp: r.versionStamp(s.versionFile).stamp, ' +
    'checksum: f.measureSync(s.host, s.file2, s.file3).checksum }))', readOnly));
  assert.notEqual(path.dirname(got.versionFile), path.dirname(installedVersionFile));
  assert.deepEqual([got.stamp, got.checksum], [SAMPLE_STAMP, 0x44202C3E]);
  assert.equal(Math.floor(fs.statSync(installedVersionFile).mtimeMs / 1000), INSTALL_TIME);
  assert.equal(fs.existsSync(got.versionFile), false, 'the copy is removed at exit');
});

test('generated formulas and files match the tool', () => withTempDir(async (dir) => {
  const rng = random(20261221);
  const paths = ['host.bin', 'file2.bin', 'file3.bin'].map((name) => path.join(dir, name));
  let compared = 0, refused = 0;
  for (let k = 0; k < 150; k++) {
    if (k % 10 === 0) {
      for (const file of paths) {
        const size = rng.pick([0, rng.int(1, 1023), 1024, 4096, rng.int(1025, 6000)]);
        fs.writeFileSync(file, Buffer.from(Array.from({ length: size }, () => rng.int(0, 255))));
      }
    }
    const text = generatedFormula(rng);
    const { code, json } = toolJson(paths[0], paths[1], paths[1], paths[2], text);
    if (code === 1) {
      assert.throws(() => revcheck.compile(text), revcheck.FormulaError, text);
      refused++;
      continue;
    }
    assert.equal(code, 0, text);
    const formula = revcheck.compile(text);
    const got = await formula.measure(...paths);
    assert.deepEqual(formula.measureSync(...paths), got);
    formula.close();
    assert.deepEqual([hex(got.checksum), hex(got.a), hex(got.b), hex(got.c)], [json.checksum, json.a, json.b, json.c], text);
    assert.deepEqual([0, 1, 2].map((bit) => Boolean((got.measured >> bit) & 1)), json.measured, text);
    assert.deepEqual(got.measuredFiles, json.measured, text);
    assert.deepEqual(got.skipped, json.skipped, text);
    assert.equal(got.status, json.status);
    compared++;
  }
  assert.ok(compared > 50 && refused > 5, `${compared} compared, ${refused} refused`);
}));

test('measured bits say which files were read', () => {
  const formula = revcheck.compile('4 B=B+S C=C^B');
  const missing = path.join(path.dirname(sample['host.bin']), 'no-such-file');
  assert.equal(formula.measureSync(sample['host.bin'], missing, sample['file3.bin']).measured, 0b101);
  assert.equal(formula.measureSync(null, sample['file2.bin'], null).measured, 0b010);
  const nothing = formula.measureSync(missing, missing, missing);
  assert.deepEqual([nothing.measured, nothing.checksum, nothing.a, nothing.b, nothing.c], [0, 0, 0, 0, 0]);
  formula.close();
});

test('paths may be strings, Buffers or file: URLs', async () => {
  const formula = revcheck.compile(revcheck.SAMPLE_FORMULA);
  const want = formula.measureSync(...files());
  for (const convert of [Buffer.from, pathToFileURL]) {
    assert.deepEqual(await formula.measure(...files().map(convert)), want);
    const stamp = 'one.dll 12/31/99 23:59:58 1500';
    assert.deepEqual(revcheck.versionStamp(convert(sample['one.dll'])),
                     { version: 0x02000B2C, stamp, stampBytes: Buffer.from(stamp) });
  }
  await assert.rejects(formula.measure(42, null, null), TypeError);
  formula.close();
});

test('a file without a version has version 0', () => {
  const { version, stamp } = revcheck.versionStamp(sample['file2.bin']);
  assert.equal(version, 0);
  assert.match(stamp, /^file2\.bin /);
  assert.deepEqual(revcheck.versionStamp(path.join(path.dirname(sample['file2.bin']), 'no-such.dll')),
                   { version: 0, stamp: '', stampBytes: Buffer.alloc(0) });
});

test('a stamp of any bytes comes back whole in stampBytes', () => withTempDir(async (dir) => {
  // A name that is UTF-8 (C3 A9) and then not (FF): stamp reads it as UTF-8,
  // with U+FFFD for the FF; stampBytes has the bytes, as the tool's \u00xx
  // form has them.
  const name = Buffer.concat([Buffer.from(`${dir}/n`), Buffer.from([0xc3, 0xa9, 0xff]), Buffer.from('.dll')]);
  fs.copyFileSync(sample['one.dll'], name);
  const { version, stamp, stampBytes } = revcheck.versionStamp(name);
  assert.equal(version, 0x02000B2C);
  assert.deepEqual(stampBytes.subarray(0, 9), Buffer.from([0x6e, 0xc3, 0xa9, 0xff, 0x2e, 0x64, 0x6c, 0x6c, 0x20]));
  assert.equal(stamp, `n\u00e9\ufffd.dll ${stampBytes.subarray(9).toString('ascii')}`);
  assert.match(stamp, / 1500$/);
}));

test('the package\'s version is the tool\'s', () => {
  // "revcheck 1.1.0 (linux-x64, jit)": the number, then the build.
  assert.deepEqual(toolVersion().split(' ').slice(0, 2), ['revcheck', revcheck.version]);
});

// Each reason as file2, between two files that are measured: measureSync,
// measure, a loaded set and measureMany agree, and measuredFiles follows.
test('skipped files say why in every way of measuring', () => withTempDir(async (dir) => {
  const present = path.join(dir, 'present.bin');
  fs.writeFileSync(present, Buffer.alloc(2048, 7));
  fs.writeFileSync(path.join(dir, 'empty.bin'), Buffer.alloc(0));
  const loop = path.join(dir, 'loop');
  fs.symlinkSync('loop', loop);
  const cases = [[present, null], [path.join(dir, 'missing.bin'), 'missing'], [path.join(dir, 'empty.bin'), 'empty'],
                 [dir, 'not-a-regular-file'], ['/dev/null', 'not-a-regular-file'], [loop, /^unreadable: ./]];
  const formula = revcheck.compile('4 B=B+S C=C^B');
  for (const [file2, reason] of cases) {
    const files = revcheck.load(present, file2, present);
    const results = [formula.measureSync(present, file2, present), await formula.measure(present, file2, present),
                     formula.measureFilesSync(files), ...await revcheck.measureMany([[formula, files]])];
    files.close();
    for (const result of results) {
      if (reason instanceof RegExp) assert.match(result.skipped[1], reason, file2);
      else assert.deepEqual(result.skipped, [null, reason, null], file2);
      assert.deepEqual(result.measuredFiles, [true, reason === null, true], file2);
      assert.equal(result.measured, reason === null ? 7 : 5, file2);
    }
  }
  const nothing = formula.measureSync(null, null, null);
  assert.deepEqual([nothing.skipped, nothing.measuredFiles], [['no-path', 'no-path', 'no-path'], [false, false, false]]);
  assert.deepEqual(formula.measureBytesSync(null, Buffer.alloc(0), Buffer.alloc(2048)).skipped, ['no-path', 'empty', null]);
  formula.close();
}));
