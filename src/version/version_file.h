// Loading and saving the version file (state::versionFilePath, always
// "version.yaml" in the current directory) into and from state::version.
// Both report to the user themselves, on standard output.
#ifndef QBS_VERSION_VERSION_FILE_H_
#define QBS_VERSION_VERSION_FILE_H_

// Sets state::versionFilePath and reads the file into state::version, then
// prints "actual Version: ...". A missing file is first created with 0.0.1.
// A file that cannot be read prints "error reading version file. PATH" and
// ends the process with status 0. Content that does not decode prints "can't
// unmarshal config file: ..." and the run goes on (with the entries that did
// decode applied, for type errors). Returns whether the file was read
// cleanly: false after such an error, when the file must not be saved over
// (what it holds would be lost).
bool loadYamlFile();

// Writes state::version to the version file, replacing its whole content
// safely (a failed save leaves the old content whole). A failure prints
// "error marshaling version. ..." and returns; the record is not changed.
void saveYamlFile();

#endif  // QBS_VERSION_VERSION_FILE_H_
