// Runs that share a version file take turns: each holds this lock from
// before it reads the version file until its target is written, so parallel
// runs behave as if they ran one after another.
#ifndef QBS_PLATFORM_RUN_LOCK_H_
#define QBS_PLATFORM_RUN_LOCK_H_

#include <cstdint>
#include <string>

namespace platform {

class RunLock {
 public:
  // Waits, silently, until no other run holds the lock for the version file
  // at `versionFilePath` (the lock of the directory that holds the file, or
  // holds the file a link points to), then holds it until destroyed or the
  // process ends. Where the lock cannot be taken (a file system without
  // locks) the run goes on without it. Leaves no file behind.
  explicit RunLock(const std::string& versionFilePath);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  intptr_t handle_;
};

}  // namespace platform

#endif  // QBS_PLATFORM_RUN_LOCK_H_
