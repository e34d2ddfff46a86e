// The bash completion script of the source tree, loaded into a real bash
// with Debian's bash-completion, asked as bash asks it on Tab.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/prerequisite.h"
#include "support/test_support.h"

// Checks which words the completion script offers for a table of command lines. Each line is
// handed to a fresh bash, which sources the completion library and then the script, fills in the
// variables bash would set on Tab, and calls the function registered for the command. The words
// that function leaves in COMPREPLY come back sorted and are compared whole with the expected
// list. Files made in the working directory beforehand supply the names for the cases that
// complete a path.
class CompletionTest : public TempDirTest {};

namespace {

const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

// The words offered for the command line `line` (completing its last,
// possibly empty, word), with the completion script at `script`.
std::vector<std::string> Offered(const std::string& script, const std::string& line) {
  // Both sources must come first, since `complete -p` can only print a registration that they have
  // made; without one the program exits with 3. `read` drops trailing blanks, so a line ending in
  // a space gets an empty last word added: "marnoscope " becomes two words and COMP_CWORD is 1,
  // just as for "marnoscope m". The function's name is cut out of the printed registration:
  // "complete -F _f cmd" loses all up to "-F ", then all from the next space, leaving "_f". It is
  // called with the command, the current word and the previous one.
  std::string program =
      "source " + std::string(kBashCompletion) + "\n"
      "source " + ShellQuote(script) + "\n"
      "COMP_LINE=" + ShellQuote(line) + "\n"
      "COMP_POINT=${#COMP_LINE}\n"
      "read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
      "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
      "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
      "how=$(complete -p \"${COMP_WORDS[0]}\") || exit 3\n"
      "function=${how#*-F }; function=${function%% *}\n"
      "\"$function\" \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // bash is named explicitly because the program uses arrays, `[[` and here-strings, which a plain
  // sh need not have.
  CommandResult r = RunShell("bash -c " + ShellQuote(program));
  EXPECT_EQ(r.exitCode, 0) << line << ": " << r.err;
  std::vector<std::string> words = SplitLines(r.out);
  // With an empty COMPREPLY, printf still prints one blank line; dropping empty words turns that
  // into the empty list that cases such as "speed --runs " expect.
  words.erase(std::remove(words.begin(), words.end(), ""), words.end());
  // The order of the offers is not tested, but expected lists must be in byte order: "--quiet"
  // stands before "-o" because '-' sorts before 'o'.
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace

TEST_F(CompletionTest, CommandWordsFilesAndTheReportsSubcommands) {
  MARNOSCOPE_SKIP_WITHOUT(FileExists(kBashCompletion), "needs bash-completion");
  const std::string script = std::string(MARNOSCOPE_SOURCE_DIR) + "/packaging/bash-completion/marnoscope";
  // The names are relative, so the bash started for each case sees them in the directory it
  // inherits.
  ASSERT_EQ(mkdir("runs", 0755), 0);
  ASSERT_EQ(system("touch speed.txt other.txt"), 0);
  using Words = std::vector<std::string>;
  const struct {
    // A trailing space matters: it asks for a new word instead of completing the last one.
    std::string line;
    // The full sorted list, not a subset: one extra or missing offer fails the case.
    Words offered;
  } cases[] = {
      {"marnoscope ",
       {"--help", "--quiet", "--runs", "--version", "cpuid", "machine", "memspeed", "speed", "timetest1", "vomode"}},
      {"marnoscope m", {"machine", "memspeed"}},
      {"marnoscope machine ", {"--with-ids", "-o"}},
      {"marnoscope speed ", {"--quiet", "--runs", "-o"}},
      {"marnoscope vomode ", {"--quiet", "-o"}},
      {"marnoscope speed --runs ", {}},
      {"marnoscope --runs 3 m", {"memspeed"}},
      {"marnoscope --quiet --runs=2 memspeed -", {"--quiet", "--runs", "-o"}},
      {"marnoscope speed -o ", {"other.txt", "runs", "speed.txt"}},
      {"marnoscope memspeed /o s", {"speed.txt"}},
      {"marnoscope vomode -o r", {"runs"}},
      {"marnoscope-report ",
       {"--help", "--jobs", "--lenient", "--version", "compare", "csv", "fleet", "history", "html", "json", "jsonl",
        "plot", "prom"}},
      {"marnoscope-report --jobs ", {}},
      {"marnoscope-report --lenient j", {"json", "jsonl"}},
      {"marnoscope-report js", {"json", "jsonl"}},
      {"marnoscope-report compare --", {"--alpha", "--help", "--jobs", "--json", "--lenient", "--output", "--paired",
                                        "--sample", "--threshold"}},
      {"marnoscope-report plot --", {"--alpha", "--help", "--jobs", "--lenient", "--output", "--paired", "--sample",
                                     "--threshold"}},
      {"marnoscope-report compare --sample ", {"repetition", "run"}},
      {"marnoscope-report html --alpha ", {}},
      {"marnoscope-report prom --", {"--help", "--jobs", "--lenient", "--machine", "--output"}},
      {"marnoscope-report csv -o ", {"other.txt", "runs", "speed.txt"}},
      {"marnoscope-report jsonl --m", {"--machine"}},
      {"marnoscope-report fleet --", {"--alpha", "--group-by", "--help", "--html", "--jobs", "--json", "--lenient",
                                      "--output", "--prom", "--threshold"}},
      {"marnoscope-report fleet --html -o ", {"other.txt", "runs", "speed.txt"}},
      {"marnoscope-report history --", {"--alpha", "--group-by", "--help", "--html", "--jobs", "--json", "--lenient",
                                        "--output", "--prom", "--threshold"}},
      {"marnoscope-report fleet --threshold ", {}},
      {"marnoscope-report fleet --group-by ", {"cpu=", "file=", "io=", "memory="}},
      // bash breaks the word at "=": what it is offered follows the "=".
      {"marnoscope-report fleet --group-by memory=processor,m", {"processor,memory_bytes", "processor,memory_modules",
                                                                 "processor,microcode"}},
      {"marnoscope-report fleet --group-by io=", {"file_system", "firmware", "kernel", "memory_bytes", "memory_modules",
                                                  "microcode", "numa_nodes", "os", "processor", "processor_signature",
                                                  "volume_model", "volume_size_class"}},
      {"marnoscope-report fleet r", {"runs"}},
      {"marnoscope-report json ", {"other.txt", "runs", "speed.txt"}},
      {"marnoscope-report html out.html o", {"other.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Offered(script, c.line), c.offered) << c.line;
}
