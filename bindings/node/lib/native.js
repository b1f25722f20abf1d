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
  skipped: koffi.array('uint32_t', 3),
  skip_error: koffi.array('uint32_t', 3),
  reserved: koffi.array('uint32_t', 4),
});

const FilesHandle = koffi.pointer('revcheck_files_handle', koffi.opaque('revcheck_files'));
koffi.struct('revcheck_span', {
  data: 'const void *',
  size: 'size_t',
});
koffi.struct('revcheck_job', {
  formula: 'revcheck_formula_handle',
  files: 'revcheck_files_handle',
  result: 'revcheck_result',
});

// A result is written by the library into memory that the package reads
// back itself (a Buffer or typed array passed as the pointer, which koffi
// hands over as it is), rather than through a koffi output object: that is
// one conversion less on every call, and the jobs of measureMany are laid
// out the same way.
module.exports = {
  STAMP_CAPACITY,
  FormulaHandle,
  FilesHandle,
  RESULT_SIZE: koffi.sizeof('revcheck_result'),
  RESULT_STATUS_OFFSET: koffi.offsetof('revcheck_result', 'status'),
  RESULT_SKIPPED_OFFSET: koffi.offsetof('revcheck_result', 'skipped'),
  JOB_SIZE: koffi.sizeof('revcheck_job'),
  JOB_FILES_OFFSET: koffi.offsetof('revcheck_job', 'files'),
  JOB_RESULT_OFFSET: koffi.offsetof('revcheck_job', 'result'),
  POINTER_SIZE: koffi.sizeof('void *'),
  MAX_ASYNC_CALLS: koffi.config().max_async_calls,
  compile: library.func('int revcheck_compile(const char *formula, _Out_ revcheck_formula_handle *formulaOut, _Out_ revcheck_error *error)'),
  measure: library.func('int revcheck_measure(revcheck_formula_handle formula, const char *hostFile, const char *file2, const char *file3, revcheck_result *result)'),
  free: library.func('void revcheck_free(revcheck_formula_handle formula)'),
  filesLoad: library.func('int revcheck_files_load(const char *hostFile, const char *file2, const char *file3, _Out_ revcheck_files_handle *filesOut, _Out_ revcheck_error *error)'),
  filesFree: library.func('void revcheck_files_free(revcheck_files_handle files)'),
  measureFiles: library.func('int revcheck_measure_files(revcheck_formula_handle formula, revcheck_files_handle files, revcheck_result *result)'),
  measureMemory: library.func('int revcheck_measure_memory(revcheck_formula_handle formula, const revcheck_span *spans, revcheck_result *result)'),
  measureMany: library.func('int revcheck_measure_many(revcheck_job *jobs, size_t count, unsigned int threads)'),
  versionNumber: library.func('unsigned int revcheck_version_number(void)'),
  versionStamp: library.func('int revcheck_version_stamp(const char *file, _Out_ uint32_t *versionOut, _Out_ uint8_t *stampOut, size_t stampSize)'),
  statusName: library.func('const char *revcheck_status_name(int status)'),
  skipName: library.func('const char *revcheck_skip_name(int reason)'),
};
