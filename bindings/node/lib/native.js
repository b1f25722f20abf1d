'use strict';
// The C library and its declarations, as revcheck.h gives them: the one
// place that knows the C side. The library is the one the install step built
// (native/<arch>/librevcheck.so), unless REVCHECK_LIBRARY names another.
const koffi = require('koffi');
const path = require('node:path');

const STAMP_CAPACITY = 61; // the longest stamp line, 60 characters, and the NUL

const libraryPath = process.env.REVCHECK_LIBRARY ||
  path.join(__dirname, '..', 'native', process.arch, 'librevcheck.so');
const library = koffi.load(libraryPath);

const FormulaHandle = koffi.pointer('revcheck_formula_handle', koffi.opaque('revcheck_formula'));
koffi.struct('revcheck_error', {
  status: 'int',
  position: 'int32_t',
  message: koffi.array('char', 160),
  reserved: koffi.array('uint32_t', 6),
});
koffi.struct('revcheck_result', {
  checksum: 'uint32_t',
  a: 'uint32_t',
  b: 'uint32_t',
  c: 'uint32_t',
  measured: 'uint32_t',
  status: 'int',
  reserved: koffi.array('uint32_t', 10),
});

module.exports = {
  STAMP_CAPACITY,
  FormulaHandle,
  compile: library.func('int revcheck_compile(const char *formula, _Out_ revcheck_formula_handle *formulaOut, _Out_ revcheck_error *error)'),
  measure: library.func('int revcheck_measure(revcheck_formula_handle formula, const char *hostFile, const char *file2, const char *file3, _Out_ revcheck_result *result)'),
  free: library.func('void revcheck_free(revcheck_formula_handle formula)'),
  versionStamp: library.func('int revcheck_version_stamp(const char *file, _Out_ uint32_t *versionOut, _Out_ uint8_t *stampOut, size_t stampSize)'),
  statusName: library.func('const char *revcheck_status_name(int status)'),
};
