// Pages in headless Chromium: whether it is here, a screenshot of a page
// with its network log, and what to keep where a check of a page failed.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

// Debian's chromium, and python3-pil for the checks of its screenshots;
// false with why where either is missing.
bool HaveChromium(std::string* why);

// Opens `page` (in the current directory) from disk in headless Chromium
// with networking off and takes a screenshot of the whole page into `shot`,
// its network log into `netLog`; one browser at a time on this machine.
CommandResult Screenshot(const std::string& page, const std::string& shot, const std::string& netLog);

// The page's scrolling element's scrollWidth and clientWidth in headless
// Chromium at `width` pixels: a copy of `page` beside it, with a script of
// one line that writes them into the body (the page's own policy, which
// runs no script, left out of the copy). False with why where that fails.
bool PageWidths(const std::string& page, int width, int* scrollWidth, int* clientWidth, std::string* why);

// Where a check of a page failed: `files` (the page, the screenshot, the
// browser's requests) and what the checks printed, copied to kept-pages/ in
// the build folder and named on standard output, so that a failure that
// does not come again still tells its cause.
void KeepPageOnFailure(const std::vector<std::string>& files, const std::string& printed);
