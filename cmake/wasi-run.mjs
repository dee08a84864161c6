// Runs a WASI module under Node: node wasi-run.mjs MODULE.wasm [ARGUMENT...]
// with this process's standard streams, environment and arguments, and exits
// with the module's status. It touches none of the streams itself: Node's
// own writes to them could be dropped or reorder the module's.

// Node warns on standard error that its WASI is experimental; the module's
// standard error must be the module's alone.
process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');
const { readFile } = await import('node:fs/promises');

const [modulePath] = process.argv.slice(2);
const wasi = new WASI({
    version: 'preview1',
    args: process.argv.slice(2),
    env: process.env,
    returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(modulePath));
// Spelled out, not wasi.getImportObject(), which Node 18 (Debian 12's) lacks.
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
