'use strict';
// Where the native tool of this platform is: in the package of the platform,
// one of the optional dependencies, which npm installs only where its "os"
// and "cpu" fit.
const path = require('path');

const PACKAGES = {
  'linux-x64': { name: '@quillbrookstamp/linux-x64', file: 'bin/quillbrookstamp' },
  'linux-arm64': { name: '@quillbrookstamp/linux-arm64', file: 'bin/quillbrookstamp' },
  'win32-x64': { name: '@quillbrookstamp/win32-x64', file: 'quillbrookstamp.exe' },
};

// The path of the native binary, or throws an Error whose message says what
// is missing.
function nativeBinary() {
  const key = `${process.platform}-${process.arch}`;
  const pkg = PACKAGES[key];
  if (!pkg) {
    throw new Error(`quillbrookstamp: no build for ${key}; builds exist for ` +
                    Object.keys(PACKAGES).join(', '));
  }
  let dir;
  try {
    dir = path.dirname(require.resolve(`${pkg.name}/package.json`));
  } catch (e) {
    throw new Error(`quillbrookstamp: the package ${pkg.name} is not installed; ` +
                    'it is an optional dependency of quillbrookstamp: install ' +
                    'without --no-optional / --omit=optional');
  }
  return path.join(dir, pkg.file);
}

module.exports = { nativeBinary, PACKAGES };
