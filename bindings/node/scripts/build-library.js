'use strict';
// npm's install step: builds librevcheck with CMake, from the source tree
// this package sits in (bindings/node of a revcheck checkout), for the
// architecture of the Node.js that runs the install, into
// native/<arch>/librevcheck.so. REVCHECK_BUILD_JOBS sets the compile jobs.
//
// npm links a folder package instead of copying it, and installs the
// folder's dependencies only when the folder lies inside the installing
// project: for a project elsewhere, koffi is installed into the folder here.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const packageDir = path.resolve(__dirname, '..');
const sourceRoot = path.resolve(packageDir, '..', '..');
// The project's x86 toolchain files on x86; the native compiler elsewhere.
const toolchains = { x64: 'linux-x64.cmake', ia32: 'linux-x86.cmake' };

function main() {
  if (process.platform !== 'linux') {
    throw new Error(`revcheck: the Node package builds on Linux, not ${process.platform}`);
  }
  if (!fs.existsSync(path.join(sourceRoot, 'include', 'revcheck.h'))) {
    throw new Error(`revcheck: the package builds from the source tree it sits in; ${sourceRoot} is not one`);
  }
  const jobs = process.env.REVCHECK_BUILD_JOBS || String(Math.min(8, os.cpus().length || 1));
  const buildDir = fs.mkdtempSync(path.join(os.tmpdir(), 'revcheck-node-build-'));
  try {
    const run = (args) => execFileSync('cmake', args, { stdio: ['ignore', process.stderr, 'inherit'] });
    const toolchain = toolchains[process.arch]
      ? [`-DCMAKE_TOOLCHAIN_FILE=${path.join(sourceRoot, 'cmake', toolchains[process.arch])}`] : [];
    run(['-S', sourceRoot, '-B', buildDir, ...toolchain, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DREVCHECK_BUILD_TESTS=OFF', '-DREVCHECK_BUILD_TOOLS=OFF',
         '-DREVCHECK_BUILD_BENCH=OFF']);
    run(['--build', buildDir, '--target', 'revcheck', '-j', jobs]);
    // The real file, not the links that name it by its SONAME.
    const built = fs.readdirSync(buildDir)
      .filter((name) => name.startsWith('librevcheck.so'))
      .map((name) => path.join(buildDir, name))
      .filter((file) => !fs.lstatSync(file).isSymbolicLink());
    if (built.length !== 1) throw new Error(`revcheck: expected one built library, found ${built}`);
    const target = path.join(packageDir, 'native', process.arch);
    fs.mkdirSync(target, { recursive: true });
    fs.copyFileSync(built[0], path.join(target, 'librevcheck.so'));
  } finally {
    fs.rmSync(buildDir, { recursive: true, force: true });
  }
}

// koffi's own install step only rebuilds what its platform package ships:
// it is skipped, and so is this package's own step, which is running.
function ensureKoffi() {
  try {
    require.resolve('koffi', { paths: [packageDir] });
  } catch {
    execFileSync('npm', ['install', '--ignore-scripts', '--no-save', '--no-package-lock', '--omit=dev',
                         '--no-audit', '--no-fund'],
                 { cwd: packageDir, stdio: ['ignore', process.stderr, 'inherit'] });
  }
}

main();
ensureKoffi();
