// src/cli/ is the command line: the option parser. It knows nothing of what
// the options mean (main registers them and owns their values) and uses no
// other folder.
//
// A set of command-line flags: each has a long name, a one-character
// shorthand, a usage text and is either a switch (true/false) or a text.
// Parsing follows the usual long/short option syntax:
//   --name, --name=value, --name value (text flags), -abc (grouped switches),
//   -pvalue, -p value, -p=value, "--" ends the options, and every other
//   argument is passed over.
// The flag set knows nothing of what the flags mean; it writes each value
// through the pointer given at registration.
#ifndef QBS_CLI_FLAG_SET_H_
#define QBS_CLI_FLAG_SET_H_

#include <string>
#include <string_view>
#include <vector>

namespace cli {

class FlagSet {
 public:
  enum class Outcome {
    kOk,     // every argument was taken
    kHelp,   // -h, --help or --help=... was asked for
    kError,  // a malformed or unknown option; the message is in *err
  };

  // Registers a switch. *value is written only by parse().
  void addSwitch(std::string name, std::string shorthand, std::string usage,
                 bool* value);
  // Registers a text flag. *value is written only by parse().
  void addText(std::string name, std::string shorthand, std::string usage,
               std::string* value);

  // Parses the arguments after the program name, left to right, and stops
  // at the first help request or error. Values set before the stop stay set.
  Outcome parse(const std::vector<std::string>& args, std::string* err);

  // The usage listing with the header "Usage of PROGRAM:\n", one entry per
  // flag sorted by long name, usage texts aligned in one column.
  std::string usage(std::string_view program) const;

 private:
  struct Flag {
    std::string name;
    std::string shorthand;
    std::string usage;
    bool* switchValue = nullptr;   // set for a switch
    std::string* textValue = nullptr;  // set for a text flag
    bool isSwitch() const { return switchValue != nullptr; }
  };

  const Flag* findLong(std::string_view name) const;
  const Flag* findShort(std::string_view shorthand) const;
  // Gives the flag its value; a switch takes only the boolean words.
  bool set(const Flag& flag, const std::string& value, std::string* err) const;

  std::vector<Flag> flags_;
};

// "ParseBool: parsing "maybe": invalid syntax" unless `text` is one of
// 1 t T TRUE true True 0 f F FALSE false False.
bool parseBool(const std::string& text, bool* value, std::string* err);

}  // namespace cli

#endif  // QBS_CLI_FLAG_SET_H_
