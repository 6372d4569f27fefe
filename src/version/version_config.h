// The version record: the project's major, minor and patch numbers and its
// prerelease tag, with its two text forms.
#ifndef QBS_VERSION_VERSION_CONFIG_H_
#define QBS_VERSION_VERSION_CONFIG_H_

#include <cstdint>
#include <string>

namespace version {

struct versionConfig {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Patch = 0;
  std::string Prerelease;  // empty: no prerelease tag; never validated

  // "MAJOR.MINOR.PATCH", then "-" and the tag byte for byte when one is set.
  std::string SemanticString() const;
  // "MAJOR.MINOR.PATCH" without the tag.
  std::string SemanticStringWOPrerelease() const;
};

// `n` plus one. The largest number wraps around to the smallest, as a 64-bit
// two's-complement sum does; computed without overflow.
inline int64_t incremented(int64_t n) { return static_cast<int64_t>(static_cast<uint64_t>(n) + 1); }

}  // namespace version

#endif  // QBS_VERSION_VERSION_CONFIG_H_
