// The seven target writers. Each reads the process-wide version record and
// the `file` and `prop` option values (state.h), reports its own problems on
// the console and returns; the project-file and installer-script writers end
// the process with status 1 on their fatal conditions.
#ifndef QBS_TARGETS_TARGETS_H_
#define QBS_TARGETS_TARGETS_H_

void SetNpmVersion();           // env "npm":   package.json version member
void SetVisualStudioVersion();  // env "vs":    MSBuild project Version elements
void SetInnoSetupVersion();     // env "iss":   Inno Setup #define line
void SetGoResVersion();         // env "gores": go-winres key paths
void SetTxtVersion();           // env "txt":   one numbered line of a text file
void SetInoVersion();           // env "ino":   a whole file from a template
void SetGoVersion();            // env "go":    four-member version JSON

#endif  // QBS_TARGETS_TARGETS_H_
