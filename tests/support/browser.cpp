// Pages in headless Chromium.
#include "support/browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

// Each failing return uses the comma operator: the reason is stored in *why first, then false is
// the value returned. On success *why is left as it was.
bool HaveChromium(std::string* why) {
  if (access("/usr/bin/chromium", X_OK) != 0) return *why = "no /usr/bin/chromium (Debian chromium)", false;
  if (RunShell("/usr/bin/python3 -c 'import PIL'").exitCode != 0) return *why = "no python3-pil", false;
  return true;
}

// Call it while the test is still running, because current_test_info() is null outside one. The
// process id in the folder name keeps runs of the same test apart.
void KeepPageOnFailure(const std::vector<std::string>& files, const std::string& printed) {
  if (!testing::Test::HasFailure()) return;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string kept = std::string(MARNOSCOPE_BUILD_DIR) + "/kept-pages/" + test->name() + "-" + std::to_string(getpid());
  std::string copy = "mkdir -p " + ShellQuote(kept);
  // A file that does not exist counts as success here; otherwise the && chain would stop at it,
  // and the early return below would lose printed.txt too.
  for (const std::string& f : files) copy += " && { ! test -e " + ShellQuote(f) + " || cp " + ShellQuote(f) + " " + ShellQuote(kept) + "; }";
  if (RunShell(copy).exitCode != 0) return;
  std::ofstream(kept + "/printed.txt") << printed;
  std::cout << "the page and what its checks printed are kept in " << kept << "\n";
}

CommandResult Screenshot(const std::string& page, const std::string& shot, const std::string& netLog) {
  std::string dir = RunShell("pwd").out;
  // Drops the newline that pwd prints, which would otherwise end up inside every path built from
  // dir.
  dir.pop_back();
  // flock is outside timeout, so waiting for another browser to finish does not use up the 300
  // seconds.
  return RunShell(
      "flock " + ShellQuote(std::string(MARNOSCOPE_BUILD_DIR) + "/chromium.lock") + " timeout 300 /usr/bin/chromium --headless --no-sandbox --disable-gpu "
      "--hide-scrollbars --force-device-scale-factor=1 --window-size=1320,8000 "
      "--host-resolver-rules='MAP * ~NOTFOUND' --proxy-server=127.0.0.1:9 --disable-background-networking "
      "--disable-component-update --disable-sync --no-first-run --disable-default-apps --disable-extensions "
      "--user-data-dir=" + ShellQuote(dir + "/profile") + " --log-net-log=" + ShellQuote(dir + "/" + netLog) +
      " --screenshot=" + ShellQuote(dir + "/" + shot) + " " + ShellQuote("file://" + dir + "/" + page));
}

bool PageWidths(const std::string& page, int width, int* scrollWidth, int* clientWidth, std::string* why) {
  std::string html = ReadWholeFile(page);
  size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
  size_t body = html.rfind("</body>");
  if (policy == std::string::npos || body == std::string::npos) return *why = page + ": no policy or no body", false;
  // Inserted before the policy is erased: with the policy ahead of the body's end, erasing first
  // would shift the text and leave the body offset stale.
  html.insert(body, "<script>document.body.setAttribute('data-widths', document.scrollingElement.scrollWidth + ' ' + "
                    "document.scrollingElement.clientWidth);</script>");
  html.erase(policy, html.find('>', policy) + 1 - policy);
  const std::string copy = page + ".widths.html";
  // The temporary stream is closed at the end of this statement, so the copy is complete on disk
  // before Chromium opens it.
  std::ofstream(copy, std::ios::binary) << html;
  std::string dir = RunShell("pwd").out;
  dir.pop_back();
  CommandResult r = RunShell(
      "flock " + ShellQuote(std::string(MARNOSCOPE_BUILD_DIR) + "/chromium.lock") +
      " timeout 300 /usr/bin/chromium --headless --no-sandbox --disable-gpu --force-device-scale-factor=1 "
      "--window-size=" + std::to_string(width) + ",900 --host-resolver-rules='MAP * ~NOTFOUND' "
      "--proxy-server=127.0.0.1:9 --disable-background-networking --disable-component-update --disable-sync "
      "--no-first-run --disable-default-apps --disable-extensions --user-data-dir=" + ShellQuote(dir + "/profile") +
      " --dump-dom " + ShellQuote("file://" + dir + "/" + copy) + " 2>/dev/null");
  // The double quote matters: the dumped script itself contains 'data-widths' in single quotes and
  // must not match. The searched text is 13 characters long, so data-widths="1400 1320" is scanned
  // from 1400.
  size_t at = r.out.find("data-widths=\"");
  if (r.exitCode != 0 || at == std::string::npos || sscanf(r.out.c_str() + at + 13, "%d %d", scrollWidth, clientWidth) != 2)
    return *why = "chromium --dump-dom of " + copy + " gave no widths (status " + std::to_string(r.exitCode) + ")", false;
  return true;
}
