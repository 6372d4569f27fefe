// Debian's copy of the Unicode database's CaseFolding.txt (package
// unicode-data), read as the simple case folding it defines: the C and S
// entries, each a code point and the one it folds to. Used by the check of
// the generated fold table and by the installer-script fuzz model, so both
// compare the code against the database, not against the code itself.
#ifndef QBS_TESTS_CASE_FOLDING_FILE_H_
#define QBS_TESTS_CASE_FOLDING_FILE_H_

#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

namespace testing_util {

inline constexpr const char* kCaseFoldingFile = "/usr/share/unicode/CaseFolding.txt";

// The simple folding from kCaseFoldingFile into `*out`; false when the file
// cannot be opened.
inline bool readCaseFolding(std::unordered_map<char32_t, char32_t>* out) {
  std::ifstream in(kCaseFoldingFile);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, status, target;
    std::getline(fields, code, ';');
    std::getline(fields, status, ';');
    std::getline(fields, target, ';');
    if (status == " C" || status == " S") {
      (*out)[static_cast<char32_t>(std::stoul(code, nullptr, 16))] =
          static_cast<char32_t>(std::stoul(target, nullptr, 16));
    }
  }
  return true;
}

}  // namespace testing_util

#endif  // QBS_TESTS_CASE_FOLDING_FILE_H_
