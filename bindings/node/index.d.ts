// Type declarations of the revcheck package. They name Node's Buffer and
// URL, from @types/node (an optional peer dependency: a TypeScript project
// has it, and installing the package needs nothing from the registry).
/// <reference types="node" />

/** A path as the library takes it: a string, a Buffer of the name's bytes, a file: URL, or null for no file. */
export type PathLike = string | Buffer | URL | null;

/** The stable status names of the C library. */
export type Status =
  | 'ok' | 'too-long' | 'not-compiled' | 'unconfined' | 'no-memory' | 'file-unreadable' | 'bad-argument';

/** What measuring three files gave. */
export interface Result {
  /** C after the third file: CheckRevision's checksum. */
  checksum: number;
  /** The final A, B and C. */
  a: number;
  b: number;
  c: number;
  /** Bits 0, 1 and 2 set for the host file, file2 and file3 when each was measured: 7 for all three. */
  measured: number;
  status: Status;
  /** measured as three booleans: the host file, file2, file3. */
  measuredFiles: [boolean, boolean, boolean];
  /**
   * For each file null when it was not skipped, else why: 'no-path', 'missing', 'empty', 'too-large',
   * 'not-a-regular-file', or 'unreadable: ' and the system's words. A skipped file adds nothing to the checksum.
   */
  skipped: [string | null, string | null, string | null];
}

/** Bytes that measureBytesSync measures in place: a Buffer, any typed array, a DataView, an ArrayBuffer or a SharedArrayBuffer; null for no file. */
export type BufferLike = ArrayBufferView | ArrayBuffer | SharedArrayBuffer | null | undefined;

/** A version number and stamp line. */
export interface VersionStamp {
  version: number;
  /** The stamp line's bytes read as UTF-8 (a byte that is not UTF-8 becomes U+FFFD). */
  stamp: string;
  /** The stamp line's bytes themselves, whatever they are. */
  stampBytes: Buffer;
}

/** What CheckRevision delivers. */
export interface Revision extends VersionStamp {
  checksum: number;
}

/** A formula that does not compile or is refused. */
export class FormulaError extends Error {
  readonly name: 'FormulaError';
  readonly status: Status;
  /** The 0-based character of the step formula to blame, or null when no single character is. */
  readonly position: number | null;
  /** From checkRevision: the version and stamp that CheckRevision still delivers, and the checksum 0; else null. */
  revision: Revision | null;
}

/** Loading files failed: a file opened but could not be read whole ('file-unreadable'), or memory ran out. */
export class LoadError extends Error {
  readonly name: 'LoadError';
  readonly status: Status;
}

/** Measuring failed: a file opened but could not be read whole, or memory ran out. */
export class MeasureError extends Error {
  readonly name: 'MeasureError';
  readonly status: Status;
  readonly result: Result;
}

/** Three files read once into memory by load(): a snapshot, which any number of measurements use at once. */
export class Files {
  private constructor();
  /** Releases the memory, once the measurements still running with it are done. */
  close(): void;
}

/** A compiled formula; it never changes, and any number of measurements may run with it at once. */
export class Formula {
  private constructor();
  readonly text: string;
  /** Measures host, file2 and file3 in turn on a worker thread. */
  measure(host: PathLike, file2: PathLike, file3: PathLike): Promise<Result>;
  /** The same on the calling thread. */
  measureSync(host: PathLike, file2: PathLike, file3: PathLike): Result;
  /** Measures a loaded set on the calling thread, from memory. */
  measureFilesSync(files: Files): Result;
  /** Measures three buffers as if they were the files' bytes, in place, on the calling thread. */
  measureBytesSync(host: BufferLike, file2: BufferLike, file3: BufferLike): Result;
  /** Releases the formula, once the measurements still running are done. */
  close(): void;
}

/** Reads three files whole into memory once (a file is skipped as measure skips it). Throws LoadError. */
export function load(host: PathLike, file2: PathLike, file3: PathLike): Files;

/**
 * Measures each [formula, files] pair in one call of the library, on one trip to a worker and up to
 * `threads` of the library's threads (0, the default: as many as the cores this process may use).
 * Resolves to the results in the jobs' order; a job that failed has its own status in its result.
 */
export function measureMany(jobs: Iterable<readonly [Formula, Files]>, options?: { threads?: number }): Promise<Result[]>;

/** Compiles a whole formula text: seed assignments, then the step formula. Throws FormulaError. */
export function compile(formula: string | null | undefined): Formula;

/** The version number and stamp line of a file (version 0 and stamp '' without them); a null path throws a TypeError. */
export function versionStamp(path: Exclude<PathLike, null>): VersionStamp;

/** CheckRevision in one call, with the host module file named. Rejects with FormulaError. */
export function checkRevision(versionFile: PathLike, file2: PathLike, file3: PathLike,
                              formula: string | null | undefined, options: { host: PathLike }): Promise<Revision>;

/** The stable name of a C status number ("unknown" for any other integer; a non-integer throws a TypeError). */
export function statusName(status: number): Status | 'unknown';

/** The package's version, the C library's. */
export const version: string;

/** The bundled sample's files and formula (checksum 0x44202C3E, stamp 'one.dll 12/31/99 23:59:58 1500'). */
export interface Sample {
  readonly host: string;
  readonly versionFile: string;
  readonly file2: string;
  readonly file3: string;
  readonly formula: string;
}

/**
 * The bundled sample. Its paths name the installed copy once its version file
 * has the documented last-write time, which the first use gives it; where
 * the installed copy cannot be changed, they name a copy in a temporary
 * folder, removed when the process exits.
 */
export const SAMPLE: Sample;

/** The bundled sample's formula. */
export const SAMPLE_FORMULA: string;
