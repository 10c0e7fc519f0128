// The highlighting files of editors/ against the reference page the server
// reads: every block type, special name and allowed value the page gives is
// highlighted by the Vim syntax file and by the TextMate grammar, and the
// VS Code files are well-formed and point at each other.

#include "Reference.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

namespace {

using kelboard::lsp::Reference;
using kelboard::lsp::Strings;

const std::string kEditors = std::string(KEL_SOURCE_DIR) + "/editors";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Begins with the block types, then adds each attribute and sub-property name followed by its
// allowed values. A name may occur twice; the callers search the list or test each entry, so
// repeats do no harm.
Strings NamesOfThePage() {
  const Reference& ref = Reference::Builtin();
  Strings names = ref.BlockTypes();
  for (const Strings& more :
       {ref.BlockAttributes(), ref.PortSubProperties(), ref.ParameterSubProperties()}) {
    for (const std::string& name : more) {
      names.push_back(name);
      for (const std::string& value : ref.AllowedValues(name))
        names.push_back(value);
    }
  }
  return names;
}

bool HasWord(const std::string& text, const std::string& word) {
  // A character that cannot belong to a name, or an end of the text, must stand on both sides:
  // "IO" is not found in "IO_INTERFACE". The word enters the pattern unescaped, so it must hold no
  // regex metacharacters.
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + word + "($|[^A-Za-z0-9_])"));
}

// Guards the next test, whose loop over the names would pass without checking anything if the page
// gave none.
TEST(EditorFiles, ThePageGivesTheNamesToHighlight) {
  const Strings names = NamesOfThePage();
  for (const char* expected : {"FPGA", "INSTANCE", "EXCLUDE_IO_IF", "MEMORY_TYPE", "SIGIS", "ZBT"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

TEST(EditorFiles, EveryNameOfThePageIsHighlighted) {
  struct File {
    const char* path;
    std::string text;
  };
  const File files[] = {
      {"vim/syntax/vbd.vim", Slurp(kEditors + "/vim/syntax/vbd.vim")},
      {"vscode/syntaxes/vbd.tmLanguage.json",
       Slurp(kEditors + "/vscode/syntaxes/vbd.tmLanguage.json")},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    // Slurp() gives an empty string for a file it cannot open; stopping here avoids one failure
    // for each name.
    ASSERT_FALSE(f.text.empty());
    for (const std::string& name : NamesOfThePage())
      EXPECT_TRUE(HasWord(f.text, name)) << name;
  }
}

TEST(EditorFiles, TheVsCodeFilesAreWellFormedAndPointAtEachOther) {
  // parse() throws on malformed JSON and at() on a missing key, and either exception fails the
  // test.
  const auto manifest = nlohmann::json::parse(Slurp(kEditors + "/vscode/package.json"));
  const auto& contributes = manifest.at("contributes");
  const auto& language = contributes.at("languages").at(0);
  const auto& grammar = contributes.at("grammars").at(0);
  EXPECT_EQ(language.at("extensions"), nlohmann::json::array({".vbd"}));
  EXPECT_EQ(grammar.at("language"), language.at("id"));

  const std::string configuration = language.at("configuration").get<std::string>();
  const auto config = nlohmann::json::parse(Slurp(kEditors + "/vscode/" + configuration));
  EXPECT_EQ(config.at("comments").at("lineComment"), "#");

  const auto tm =
      nlohmann::json::parse(Slurp(kEditors + "/vscode/" + grammar.at("path").get<std::string>()));
  EXPECT_EQ(tm.at("scopeName"), grammar.at("scopeName"));
  // Every include names a rule of the repository.
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (node.is_object()) {
      if (node.contains("include")) {
        // Dropping the first character turns a reference of the form "#rule" into the key to look
        // up in the repository.
        const std::string rule = node.at("include").get<std::string>().substr(1);
        EXPECT_TRUE(tm.at("repository").contains(rule)) << rule;
      }
      for (const auto& item : node.items())
        walk(item.value());
    } else if (node.is_array()) {
      for (const auto& item : node)
        walk(item);
    }
  };
  // Starting at the root covers the top-level patterns as well as those nested in the rules.
  walk(tm);
}

}  // namespace
