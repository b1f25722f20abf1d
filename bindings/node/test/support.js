'use strict';
// What the package tests compare with: the revcheck tool of a build of the
// same architecture (REVCHECK_TOOL) and the bundled sample (REVCHECK_SAMPLE).
// scripts/test-node sets both.
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the package tests through scripts/test-node`);
  return value;
}

const tool = required('REVCHECK_TOOL');
const sampleDir = required('REVCHECK_SAMPLE');
const sample = Object.fromEntries(['host.bin', 'one.dll', 'file2.bin', 'file3.bin']
  .map((name) => [name, path.join(sampleDir, name)]));

// The tool's exit code and JSON object for one measurement.
function toolJson(host, versionFile, file2, file3, formula) {
  const done = spawnSync(tool, ['--json', '--host', host, versionFile, file2, file3, formula]);
  return { code: done.status, json: JSON.parse(done.stdout.toString()) };
}

function toolVersion() {
  return execFileSync(tool, ['--version']).toString().trim();
}

const hex = (value) => '0x' + value.toString(16).toUpperCase().padStart(8, '0');

// A small seeded generator (mulberry32), so that every run tests the same cases.
function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (low, high) => low + Math.floor(next() * (high - low + 1)),
    pick: (items) => items[Math.floor(next() * items.length)],
  };
}

// Formulas of the language's accepted part, and now and then a refused or
// broken one (D, T, an index, a store, a bad operator).
function generatedFormula(rng) {
  const tokens = [];
  for (const seed of 'ABC') if (rng.next() < 0.4) tokens.push(`${seed}=${rng.int(0, 2 ** 32 - 1)}`);
  tokens.push(rng.pick(['1', '2', '4']));
  const operand = () => rng.pick(['W', 'S', 'A', 'B', 'C', '0', '1']) + (rng.next() < 0.2 ? rng.pick(['1', '2', '3', '4']) : '');
  for (let s = rng.int(1, 5); s > 0; s--) {
    if (rng.next() < 0.15) tokens.push(rng.pick(['1', '2', '4']));
    let statement = rng.pick(['W', 'A', 'B', 'C']) + '=' + operand();
    for (let k = rng.int(0, 3); k > 0; k--) statement += rng.pick(['&', '|', '^', '+', '-']) + operand();
    tokens.push(statement);
  }
  if (rng.next() < 0.15) tokens.push(rng.pick(['A=D', 'B=T+A', 'C=SA', 'S=A', 'A=A*S', 'B=B+']));
  return tokens.join(' ');
}

// Runs body(dir) with a fresh folder, removed afterwards.
async function withTempDir(body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'revcheck-node-'));
  try {
    return await body(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { tool, sample, toolJson, toolVersion, hex, random, generatedFormula, withTempDir };
