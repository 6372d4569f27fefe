'use strict';
// Run by npm after installing (postinstall). Where the system runs a file's
// native code directly (not Windows, whose npm starts a bin through a .cmd
// shim that calls node), bin/quillbrookstamp, the JavaScript launcher, is
// replaced by the platform package's binary (a hard link, or a copy where
// the two are on different file systems), so that `npx quillbrookstamp` and
// package.json scripts run the tool without starting node first. Nothing
// here is fatal: when it cannot be done (scripts turned off, a read-only
// tree, no platform package), the launcher stays and works as well, only
// slower.
const fs = require('fs');
const path = require('path');
const { nativeBinary } = require('./lib/native.js');

function main() {
  if (process.platform === 'win32') return;
  let binary;
  try {
    binary = nativeBinary();
  } catch (e) {
    process.stderr.write(`${e.message}\n`);
    return;
  }
  const launcher = path.join(__dirname, 'bin', 'quillbrookstamp');
  const temporary = `${launcher}.${process.pid}.tmp`;
  try {
    try {
      fs.linkSync(binary, temporary);
    } catch (e) {
      fs.copyFileSync(binary, temporary);
    }
    fs.chmodSync(temporary, 0o755);
    // The rename replaces the launcher in one step: bin/quillbrookstamp is
    // always either the whole launcher or the whole binary.
    fs.renameSync(temporary, launcher);
  } catch (e) {
    try { fs.unlinkSync(temporary); } catch (ignored) { /* not made */ }
    process.stderr.write(`quillbrookstamp: keeping the node launcher (${e.message})\n`);
  }
}

main();
