// Type declarations of the revcheck package.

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
  /** Bits 0, 1 and 2 set for the host file, file2 and file3 when each was measured. */
  measured: number;
  status: Status;
}

/** What CheckRevision delivers. */
export interface Revision {
  version: number;
  stamp: string;
  checksum: number;
}

/** A formula that does not compile or is refused. */
export class FormulaError extends Error {
  readonly name: 'FormulaError';
  readonly status: Status;
  /** The 0-based character of the step formula to blame, or null when no single character is. */
  readonly position: number | null;
}

/** Measuring failed: a file opened but could not be read whole, or memory ran out. */
export class MeasureError extends Error {
  readonly name: 'MeasureError';
  readonly status: Status;
  readonly result: Result;
}

/** A compiled formula; it never changes, and any number of measurements may run with it at once. */
export class Formula {
  private constructor();
  readonly text: string;
  /** Measures host, file2 and file3 in turn on a worker thread. */
  measure(host: PathLike, file2: PathLike, file3: PathLike): Promise<Result>;
  /** The same on the calling thread. */
  measureSync(host: PathLike, file2: PathLike, file3: PathLike): Result;
  /** Releases the formula, once the measurements still running are done. */
  close(): void;
}

/** Compiles a whole formula text: seed assignments, then the step formula. Throws FormulaError. */
export function compile(formula: string | null | undefined): Formula;

/** The version number and stamp line of a file ({ version: 0, stamp: '' } without them). */
export function versionStamp(path: PathLike): { version: number; stamp: string };

/** CheckRevision in one call, with the host module file named. Rejects with FormulaError. */
export function checkRevision(versionFile: PathLike, file2: PathLike, file3: PathLike,
                              formula: string | null | undefined, options: { host: PathLike }): Promise<Revision>;

/** The stable name of a C status number ("unknown" for any other). */
export function statusName(status: number): Status | 'unknown';

/** The package's version, the C library's. */
export const version: string;

/** The bundled sample's formula. */
export const SAMPLE_FORMULA: string;
