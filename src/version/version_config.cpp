/*
 * Builds the short text form number by number and extends it into the full one, so 1.2.3 with tag
 * beta reads 1.2.3-beta.
 */
#include "version/version_config.h"

namespace version {

std::string versionConfig::SemanticStringWOPrerelease() const {
  std::string text = std::to_string(Major);
  text += '.';
  text += std::to_string(Minor);
  text += '.';
  text += std::to_string(Patch);
  return text;
}

std::string versionConfig::SemanticString() const {
  std::string text = SemanticStringWOPrerelease();
  if (!Prerelease.empty()) {
    text += '-';
    text += Prerelease;
  }
  return text;
}

}  // namespace version
