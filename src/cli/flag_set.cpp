/*
 * Turns an argument list into writes through the pointers stored with each registered flag, and
 * formats the help listing from the same list. The parser looks each option up by long name or
 * shorthand, works out where its value comes from, and hands both to one setter that checks
 * boolean words. A single index runs over the arguments, so a value taken from the following
 * argument is not looked at again as an option. Flags must be registered before parsing, and their
 * target variables must still exist then.
 */
#include "cli/flag_set.h"

#include <algorithm>

#include "text/quote.h"

namespace cli {

// Matching is exact, so "tRUE" is refused although "TRUE" is accepted. On failure *value keeps
// what it had, and on success *err is left alone.
bool parseBool(const std::string& text, bool* value, std::string* err) {
  static const char* const kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* word : kTrue) {
    if (text == word) return *value = true, true;
  }
  for (const char* word : kFalse) {
    // The comma expression stores false but returns true, because the result tells whether the
    // word was understood, not what it means.
    if (text == word) return *value = false, true;
  }
  *err = "ParseBool: parsing " + quoteText(text) + ": invalid syntax";
  return false;
}

// The pointer must not be null: isSwitch() tells the two kinds of flag apart by it alone.
void FlagSet::addSwitch(std::string name, std::string shorthand,
                        std::string usage, bool* value) {
  flags_.push_back({std::move(name), std::move(shorthand), std::move(usage), value, nullptr});
}

void FlagSet::addText(std::string name, std::string shorthand, std::string usage,
                      std::string* value) {
  flags_.push_back({std::move(name), std::move(shorthand), std::move(usage), nullptr, value});
}

// With duplicate names the flag registered first wins. The result points into flags_, so a later
// registration may invalidate it.
const FlagSet::Flag* FlagSet::findLong(std::string_view name) const {
  for (const Flag& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const FlagSet::Flag* FlagSet::findShort(std::string_view shorthand) const {
  for (const Flag& f : flags_) {
    if (f.shorthand == shorthand) return &f;
  }
  return nullptr;
}

bool FlagSet::set(const Flag& flag, const std::string& value, std::string* err) const {
  if (!flag.isSwitch()) {
    *flag.textValue = value;
    return true;
  }
  std::string convErr;
  if (!parseBool(value, flag.switchValue, &convErr)) {
    *err = "invalid argument " + quoteText(value) + " for " +
           quoteText("-" + flag.shorthand + ", --" + flag.name) + " flag: " + convErr;
    return false;
  }
  return true;
}

FlagSet::Outcome FlagSet::parse(const std::vector<std::string>& args, std::string* err) {
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i++];
    // The length test lets "" and a lone "-" pass as plain words, and makes reading arg[1] below
    // valid.
    if (arg.size() < 2 || arg[0] != '-') continue;  // not an option: passed over
    if (arg == "--") break;                          // what follows is not looked at

    if (arg[1] == '-') {
      // Long option: --name, --name=value or --name value.
      std::string_view body = std::string_view(arg).substr(2);
      // The body has at least one character here, because a bare "--" has already ended the loop.
      if (body[0] == '-' || body[0] == '=') {
        *err = "bad flag syntax: " + arg;
        return Outcome::kError;
      }
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      const Flag* flag = findLong(name);
      if (flag == nullptr) {
        // Help is tested only after the lookup fails, so a registered flag named "help" would take
        // precedence. The name stops before '=', which is why --help=x asks for help too.
        if (name == "help") return Outcome::kHelp;
        *err = "unknown flag: --" + std::string(name);
        return Outcome::kError;
      }
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (flag->isSwitch()) {
        // A switch never takes the next argument: in "--inc false" the switch becomes true and
        // "false" is passed over as a plain word.
        value = "true";
      } else if (i < args.size()) {
        // The next argument is taken whatever it looks like, so "--pre --" stores "--" and parsing
        // of options goes on.
        value = args[i++];
      } else {
        *err = "flag needs an argument: " + arg;
        return Outcome::kError;
      }
      if (!set(*flag, value, err)) return Outcome::kError;
      continue;
    }

    // A group of shorthands, worked through one character at a time.
    std::string_view rest = std::string_view(arg).substr(1);
    while (!rest.empty()) {
      // Tested before each letter, not just at the start of the group: "-itest.v" sets i and then
      // drops the rest.
      if (rest.substr(0, 5) == "test.") break;
      std::string_view letter = text::firstChar(rest);
      const Flag* flag = findShort(letter);
      if (flag == nullptr) {
        if (letter == "h") return Outcome::kHelp;
        *err = "unknown shorthand flag: " + quoteChar(letter) + " in -" + std::string(rest);
        return Outcome::kError;
      }
      std::string value;
      std::string_view next = rest.substr(letter.size());
      // The '=' separates only if something follows it. "-p=x=y" stores "x=y", but "-p=" falls
      // through and stores "=" as attached text. For a switch, "-i=" sets i and then fails on '='
      // as an unknown shorthand.
      if (rest.size() > letter.size() + 1 && next[0] == '=') {
        value = std::string(next.substr(1));
        next = {};
      } else if (flag->isSwitch()) {
        value = "true";
      } else if (!next.empty()) {
        value = std::string(next);
        next = {};
      } else if (i < args.size()) {
        value = args[i++];
      } else {
        *err = "flag needs an argument: " + quoteChar(letter) + " in -" + std::string(rest);
        return Outcome::kError;
      }
      if (!set(*flag, value, err)) return Outcome::kError;
      // What is left is empty once a value has used up the group, which ends it; after a plain
      // switch it starts at the next letter.
      rest = next;
    }
  }
  return Outcome::kOk;
}

std::string FlagSet::usage(std::string_view program) const {
  // Sorting pointers leaves flags_ in registration order, on which the lookups depend for
  // duplicates.
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::vector<std::string> heads;
  size_t widest = 0;
  for (const Flag* f : sorted) {
    std::string head = "  -" + f->shorthand + ", --" + f->name;
    if (!f->isSwitch()) head += " string";
    widest = std::max(widest, head.size());
    heads.push_back(std::move(head));
  }

  // Usage texts start three columns after the longest head. With a widest head of 18, continuation
  // lines are indented by 21, and a head of 16 is followed by 5 spaces.
  const std::string indent(widest + 3, ' ');
  std::string out = "Usage of " + std::string(program) + ":\n";
  for (size_t k = 0; k < sorted.size(); ++k) {
    out += heads[k];
    out.append(widest - heads[k].size() + 3, ' ');
    for (char c : sorted[k]->usage) {
      out += c;
      if (c == '\n') out += indent;
    }
    out += '\n';
  }
  return out;
}

}  // namespace cli
