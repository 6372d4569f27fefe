// Runs that share a version file take turns: each holds this lock from
// before it reads the version file until its target is written, so parallel
// runs behave as if they ran one after another.
#ifndef QBS_PLATFORM_RUN_LOCK_H_
#define QBS_PLATFORM_RUN_LOCK_H_

#include <cstdint>
#include <string>

#include "platform/io.h"

namespace platform {

class RunLock {
 public:
  // Waits until no other run holds the lock for the version file at
  // `versionFilePath` (the lock of the directory that holds the file, or
  // holds the file a link points to), then holds it until destroyed or the
  // process ends. After one second of waiting it says so once, as the
  // logger line "waiting for another run that uses PATH" on `console` (PATH:
  // that directory), and goes on waiting; a stop signal still ends the run.
  // Where the directory cannot be opened (no read permission) the lock is
  // taken on a lock file in the user's private directory, named after the
  // directory's device and inode, so that runs of one user still take
  // turns. Where no lock can be taken (a file system without locks) the run
  // goes on without it.
  RunLock(const std::string& versionFilePath, Console& console);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  intptr_t handle_;
};

}  // namespace platform

#endif  // QBS_PLATFORM_RUN_LOCK_H_
