#!/usr/bin/env python3
"""Makes the .NET tool packages and the npm packages from built binaries.

  scripts/pack_registries.py --tool TOOL --linux-x64 BIN --linux-arm64 BIN
                             --win-x64 EXE --out DIR

TOOL is a quillbrookstamp that runs on this machine: it gives the version
(version.yaml of the repository root, read with `-e go`) and stamps it into
the npm package.json files (`-e npm`). Each binary is stripped into the
packages. DIR receives:

  quillbrookstamp.VERSION.nupkg             pointer package (DotnetTool)
  quillbrookstamp.RID.VERSION.nupkg         one per RID (DotnetToolRidPackage),
                                            the binary as the command
  quillbrookstamp-VERSION.tgz               npm package with the launcher
  quillbrookstamp-PLATFORM-VERSION.tgz      npm package per platform (os, cpu)

Every package carries LICENSE and README.md. The files of the npm package
`quillbrookstamp` (the launcher, its install script) are those of
packaging/npm/quillbrookstamp/, whose package.json holds a placeholder
version; the platform packages are made here.
"""
import argparse, json, os, shutil, subprocess, sys, tempfile, zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAME = 'quillbrookstamp'
AUTHORS = 'quillbrookstamp developers'
DESCRIPTION = ("Keeps a project's version (major, minor, patch and a prerelease tag) "
               "in version.yaml, bumps it, prints it and stamps it into one target "
               "file: an npm package.json, an MSBuild project file, an Inno Setup "
               "script, a go-winres resource definition, a line of a text file, a "
               "file made from a template, or a small JSON version document.")
TFM = 'net10.0'

# One row per platform: .NET RID, npm package suffix with os and cpu, the
# binary's file name, the strip program of its toolchain.
PLATFORMS = [
    dict(rid='linux-x64', npm='linux-x64', os='linux', cpu='x64',
         file=NAME, npm_file='bin/' + NAME, strip='strip'),
    dict(rid='linux-arm64', npm='linux-arm64', os='linux', cpu='arm64',
         file=NAME, npm_file='bin/' + NAME, strip='aarch64-linux-gnu-strip'),
    dict(rid='win-x64', npm='win32-x64', os='win32', cpu='x64',
         file=NAME + '.exe', npm_file=NAME + '.exe', strip='x86_64-w64-mingw32-strip'),
]


def fail(msg):
    sys.exit('pack_registries: ' + msg)


def run_tool(tool, *args):
    """Runs the tool in the repository root, where version.yaml is."""
    r = subprocess.run([tool, *args], cwd=ROOT, capture_output=True)
    if r.returncode != 0:
        fail('quillbrookstamp %s: status %d\n%s%s' % (
            ' '.join(args), r.returncode, r.stdout.decode(errors='replace'),
            r.stderr.decode(errors='replace')))


def read_version(tool, work):
    path = os.path.join(work, 'version.json')
    run_tool(tool, '-e', 'go', '-f', path)
    with open(path, encoding='utf-8') as f:
        v = json.load(f)
    version = '%d.%d.%d' % (v['Major'], v['Minor'], v['Patch'])
    return version + ('-' + v['Special'] if v['Special'] else '')


def stripped(binary, strip, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    subprocess.run([strip, '-o', dest, binary], check=True)
    os.chmod(dest, 0o755)
    return dest


# --- .NET tool packages -----------------------------------------------------

def nuspec(package_id, version, package_type):
    return f'''<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>{package_id}</id>
    <version>{version}</version>
    <authors>{AUTHORS}</authors>
    <description>{DESCRIPTION}</description>
    <license type="file">LICENSE</license>
    <readme>README.md</readme>
    <tags>version semver stamp msbuild npm cli</tags>
    <packageTypes>
      <packageType name="{package_type}" />
    </packageTypes>
  </metadata>
</package>
'''


def pointer_settings():
    rids = ''.join(
        f'\n    <RuntimeIdentifierPackage RuntimeIdentifier="{p["rid"]}" Id="{NAME}.{p["rid"]}" />'
        for p in PLATFORMS)
    return f'''<?xml version="1.0" encoding="utf-8"?>
<DotNetCliTool Version="2">
  <Commands>
    <Command Name="{NAME}" />
  </Commands>
  <RuntimeIdentifierPackages>{rids}
  </RuntimeIdentifierPackages>
</DotNetCliTool>
'''


def rid_settings(entry_point):
    return f'''<?xml version="1.0" encoding="utf-8"?>
<DotNetCliTool Version="2">
  <Commands>
    <Command Name="{NAME}" EntryPoint="{entry_point}" Runner="executable" />
  </Commands>
</DotNetCliTool>
'''


def write_zip(path, entries):
    """entries: (name in the archive, bytes, executable). Fixed dates, so the
    same inputs give the same package."""
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data, executable in entries:
            info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            z.writestr(info, data)


def common_files():
    out = []
    for name in ('LICENSE', 'README.md'):
        with open(os.path.join(ROOT, name), 'rb') as f:
            out.append((name, f.read(), False))
    return out


def pack_dotnet(version, binaries, out):
    made = []
    pointer = os.path.join(out, f'{NAME}.{version}.nupkg')
    write_zip(pointer, [(f'{NAME}.nuspec', nuspec(NAME, version, 'DotnetTool').encode(), False),
                        (f'tools/{TFM}/any/DotnetToolSettings.xml', pointer_settings().encode(), False)]
              + common_files())
    made.append(pointer)
    for p in PLATFORMS:
        package_id = f'{NAME}.{p["rid"]}'
        path = os.path.join(out, f'{package_id}.{version}.nupkg')
        with open(binaries[p['rid']], 'rb') as f:
            binary = f.read()
        tools = f'tools/{TFM}/{p["rid"]}'
        write_zip(path, [(f'{package_id}.nuspec',
                          nuspec(package_id, version, 'DotnetToolRidPackage').encode(), False),
                         (f'{tools}/DotnetToolSettings.xml', rid_settings(p['file']).encode(), False),
                         (f'{tools}/{p["file"]}', binary, True)]
                  + common_files())
        made.append(path)
    return made


# --- npm packages -----------------------------------------------------------

def stamp_npm(tool, directory, manifest, version):
    """Writes package.json with a placeholder version and stamps the version
    into it with the tool; returns the version the file then holds."""
    path = os.path.join(directory, 'package.json')
    manifest = dict(manifest, version='0.0.0')
    with open(path, 'w', encoding='utf-8') as f:
        json.dump(manifest, f, indent=2)
        f.write('\n')
    run_tool(tool, '-e', 'npm', '-f', path)
    with open(path, encoding='utf-8') as f:
        stamped = json.load(f)['version']
    if stamped != version:
        fail(f'{path}: stamped {stamped!r}, version.yaml holds {version!r}')
    return stamped


def npm_pack(directory, out):
    r = subprocess.run(['npm', 'pack', '--silent', '--pack-destination', out],
                       cwd=directory, capture_output=True, text=True)
    if r.returncode != 0:
        fail('npm pack in %s failed:\n%s%s' % (directory, r.stdout, r.stderr))
    return os.path.join(out, r.stdout.strip().splitlines()[-1])


def copy_common(directory):
    for name in ('LICENSE', 'README.md'):
        shutil.copy(os.path.join(ROOT, name), os.path.join(directory, name))


def pack_npm(tool, version, binaries, work, out):
    made = []
    for p in PLATFORMS:
        d = os.path.join(work, 'npm', p['npm'])
        os.makedirs(d)
        target = os.path.join(d, p['npm_file'])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(binaries[p['rid']], target)
        os.chmod(target, 0o755)
        copy_common(d)
        stamp_npm(tool, d, {
            'name': f'@{NAME}/{p["npm"]}',
            'description': f'The {p["npm"]} binary of {NAME}; install {NAME} itself.',
            'license': 'MIT',
            'os': [p['os']],
            'cpu': [p['cpu']],
            'files': [p['npm_file'], 'README.md', 'LICENSE'],
            'preferUnplugged': True,
        }, version)
        made.append(npm_pack(d, out))

    d = os.path.join(work, 'npm', NAME)
    shutil.copytree(os.path.join(ROOT, 'packaging', 'npm', NAME), d)
    copy_common(d)
    with open(os.path.join(d, 'package.json'), encoding='utf-8') as f:
        manifest = json.load(f)
    manifest['description'] = DESCRIPTION
    manifest['optionalDependencies'] = {f'@{NAME}/{p["npm"]}': version for p in PLATFORMS}
    stamp_npm(tool, d, manifest, version)
    made.append(npm_pack(d, out))
    return made


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    for p in PLATFORMS:
        ap.add_argument('--' + p['rid'], required=True, dest=p['rid'])
    ap.add_argument('--out', required=True)
    args = ap.parse_args()
    tool = os.path.abspath(args.tool)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix='qbs-pack-') as work:
        version = read_version(tool, work)
        binaries = {p['rid']: stripped(os.path.abspath(getattr(args, p['rid'])), p['strip'],
                                       os.path.join(work, 'bin', p['rid'], p['file']))
                    for p in PLATFORMS}
        made = pack_dotnet(version, binaries, out) + pack_npm(tool, version, binaries, work, out)
    for path in made:
        print('package: %s (%d bytes)' % (os.path.relpath(path, ROOT), os.path.getsize(path)))


if __name__ == '__main__':
    main()
