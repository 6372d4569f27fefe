// Loading and saving the version file (state::versionFilePath) into and from
// state::version. Both talk to the user directly: every message of the
// version file goes to stdout here, and the fatal ones end the process.
#ifndef QBS_VERSION_VERSION_FILE_H_
#define QBS_VERSION_VERSION_FILE_H_

// Reads the version file into state::version. A missing file leaves the
// record as it is; unreadable or malformed content prints its message and,
// where the reading rules say so, ends the run.
void loadYamlFile();

// Writes state::version to the version file, replacing it safely. On
// failure prints the marshaling message; the old content stays whole.
void saveYamlFile();

#endif  // QBS_VERSION_VERSION_FILE_H_
