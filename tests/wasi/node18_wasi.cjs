// Preloaded (node --require) before the WASI runner: Node's WASI as Node 18,
// Debian 12's, has it. getImportObject() came with Node 19.8.
const { WASI } = require('node:wasi');
delete WASI.prototype.getImportObject;
