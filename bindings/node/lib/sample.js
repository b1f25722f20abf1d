'use strict';
// The project's small sample, bundled for a first try: the host module file,
// the version file, file2, file3 and the formula that gives checksum
// 0x44202C3E over them.
//
// The stamp line of the version file holds its last-write time, 12/31/99
// 23:59:58 (UTC), as the README shows it. npm writes a tarball's files with a
// fixed time of its own, and a package may sit where nothing can change it,
// so the time is seen to when a path of SAMPLE is first asked for, not when
// the package loads: the installed copy is used when it has the time, or can
// be given it (the file is the package's own data); otherwise the sample is
// copied into a temporary folder of the process, with the time, removed at
// exit.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const FORMULA = 'A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B';
const WRITE_TIME = 946684798;
const NAMES = { host: 'host.bin', versionFile: 'one.dll', file2: 'file2.bin', file3: 'file3.bin' };
const installedDir = path.join(__dirname, '..', 'sample');
let paths = null;

const pathsIn = (folder) => Object.fromEntries(Object.entries(NAMES).map(([key, name]) => [key, path.join(folder, name)]));

// True when the file has, or could be given, the sample's last-write time.
function giveDocumentedTime(file) {
  try {
    if (Math.floor(fs.statSync(file).mtimeMs / 1000) !== WRITE_TIME) fs.utimesSync(file, WRITE_TIME, WRITE_TIME);
    return true;
  } catch {
    return false;
  }
}

function makePaths() {
  const installed = pathsIn(installedDir);
  if (giveDocumentedTime(installed.versionFile)) return installed;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'revcheck-sample-'));
  process.once('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  const copy = pathsIn(folder);
  for (const key of Object.keys(NAMES)) fs.copyFileSync(installed[key], copy[key]);
  if (!giveDocumentedTime(copy.versionFile)) {
    throw new Error(`revcheck: the sample's version file cannot be given its time in ${folder}`);
  }
  return copy;
}

function samplePath(key) {
  if (paths === null) paths = makePaths();
  return paths[key];
}

const SAMPLE = Object.freeze({
  get host() { return samplePath('host'); },
  get versionFile() { return samplePath('versionFile'); },
  get file2() { return samplePath('file2'); },
  get file3() { return samplePath('file3'); },
  formula: FORMULA,
});

module.exports = { SAMPLE, SAMPLE_FORMULA: FORMULA, installedDir };
