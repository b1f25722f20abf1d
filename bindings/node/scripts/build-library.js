'use strict';
// Builds librevcheck with CMake, from the source tree this package sits in
// (bindings/node of a revcheck checkout), for the architecture of the
// Node.js that runs it, into native/<arch>/librevcheck.so (stripped), and the
// small sample into sample/. REVCHECK_BUILD_JOBS sets the compile jobs.
//
// It runs before `npm pack`, so that the tarball holds the library (and,
// bundled, koffi): installing the tarball builds nothing and downloads
// nothing. It also runs as the install step, where it builds only in a
// checkout (`npm install ./bindings/node`); an installed copy of the tarball
// has its library already.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const packageDir = path.resolve(__dirname, '..');
const sourceRoot = path.resolve(packageDir, '..', '..');
const libraryFile = path.join(packageDir, 'native', process.arch, 'librevcheck.so');
// The project's x86 toolchain files on x86; the native compiler elsewhere.
const toolchains = { x64: 'linux-x64.cmake', ia32: 'linux-x86.cmake' };

function build() {
  if (process.platform !== 'linux') {
    throw new Error(`revcheck: the Node package builds on Linux, not ${process.platform}`);
  }
  const jobs = process.env.REVCHECK_BUILD_JOBS || String(Math.min(8, os.cpus().length || 1));
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'revcheck-node-build-'));
  const buildDir = path.join(workDir, 'build');
  const prefix = path.join(workDir, 'prefix');
  try {
    const run = (args) => execFileSync('cmake', args, { stdio: ['ignore', process.stderr, 'inherit'] });
    const toolchain = toolchains[process.arch]
      ? [`-DCMAKE_TOOLCHAIN_FILE=${path.join(sourceRoot, 'cmake', toolchains[process.arch])}`] : [];
    run(['-S', sourceRoot, '-B', buildDir, ...toolchain, '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
         '-DREVCHECK_BUILD_TESTS=OFF', '-DREVCHECK_BUILD_BENCH=OFF', `-DCMAKE_INSTALL_PREFIX=${prefix}`]);
    run(['--build', buildDir, '--target', 'revcheck', 'sample', '-j', jobs]);
    // The library's install rule, stripped; the real file, not the links
    // that name it by its SONAME.
    run(['--install', buildDir, '--strip', '--component', 'library']);
    const built = fs.readdirSync(prefix, { recursive: true })
      .filter((name) => path.basename(name).startsWith('librevcheck.so'))
      .map((name) => path.join(prefix, name))
      .filter((file) => !fs.lstatSync(file).isSymbolicLink());
    if (built.length !== 1) throw new Error(`revcheck: expected one built library, found ${built}`);
    fs.mkdirSync(path.dirname(libraryFile), { recursive: true });
    fs.copyFileSync(built[0], libraryFile);
    const sampleDir = path.join(packageDir, 'sample');
    fs.rmSync(sampleDir, { recursive: true, force: true });
    fs.cpSync(path.join(buildDir, 'sample'), sampleDir, { recursive: true, preserveTimestamps: true });
  } finally {
    fs.rmSync(workDir, { recursive: true, force: true });
  }
}

if (fs.existsSync(path.join(sourceRoot, 'include', 'revcheck.h'))) {
  build();
} else if (!fs.existsSync(libraryFile)) {
  throw new Error(`revcheck: this package holds no library for ${process.arch} Linux; ` +
                  'make its tarball on such a machine (npm pack in bindings/node of a checkout)');
}
