// Reads result files and standard input into runs, strict or lenient, with
// a few threads at once. (Threads where the C++ library has them: not in the
// win32 thread model of mingw-w64.)
#include "inputs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <system_error>

#include "system/file_names.h"
#include "system/threads.h"
#include "results/model/label_text.h"
#include "results/reading/parser.h"

using marnoscope::results::Diagnostic;
using marnoscope::results::EscapedText;
using marnoscope::results::FormatDiagnostic;
using marnoscope::results::Parser;
using marnoscope::results::Run;

namespace {

// How many messages one file may put on standard error.
constexpr size_t kMaxMessages = 20;
// How far the converting threads may run ahead of the hand-over: bounds
// what is held in memory.
constexpr size_t kWindow = 256;

// What is done with each file's runs on the thread that converted it:
// turned into text, or trimmed of what the taker does not read (so that
// it is let go of there, not on the one thread that takes them in order).
struct OnThread {
  const std::function<std::string(const Run&)>* render = nullptr;
  const std::function<void(Run&)>* trim = nullptr;
};

struct Outcome {
  bool failed = false;
  std::string messages;  // for standard error
  std::vector<Run> runs;
  std::string text;      // the rendered runs
};

std::string ErrorText(int error) { return std::generic_category().message(error); }

void Describe(const Parser& parser, const char* severity, std::string& out) {
  size_t shown = 0;
  for (const Diagnostic& d : parser.Errors()) {
    if (shown++ == kMaxMessages) break;
    out += "marnoscope-report: " + std::string(severity) + EscapedText(FormatDiagnostic(d)) + "\n";
  }
  if (parser.ErrorCount() > int64_t(kMaxMessages))
    out += "marnoscope-report: " + std::string(severity) + EscapedText(parser.Errors().front().source) + ": " +
           std::to_string(parser.ErrorCount() - int64_t(kMaxMessages)) + " more such lines\n";
}

// Feeds the whole stream to the parser. False on a read error.
bool FeedAll(std::FILE* stream, Parser& parser, bool stopAtError, int* error) {
  thread_local char buffer[1 << 16];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, stream);
    if (n > 0) parser.Feed(std::string_view(buffer, n));
    if (stopAtError && parser.ErrorCount() > 0) return true;
    if (n < sizeof buffer) {
      if (std::ferror(stream)) {
        *error = errno;
        return false;
      }
      if (std::feof(stream)) return true;
    }
  }
}

Outcome ConvertStream(const std::string& name, bool lenient, const OnThread& onThread) {
  Outcome outcome;
  Parser parser(name);
  std::FILE* stream = name == "-" ? stdin : OpenToRead(name);
  if (!stream) {
    outcome.failed = true;
    outcome.messages = "marnoscope-report: " + EscapedText(name) + ": cannot open: " + ErrorText(errno) + "\n";
    return outcome;
  }
  // Read in our own chunks (FeedAll's buffer): no buffer of the stream's
  // own to make, nor the file's block size to ask for it, per file.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  int error = 0;
  // Strict: the first bad line decides, so stop reading there.
  bool read = FeedAll(stream, parser, !lenient, &error);
  if (stream != stdin) std::fclose(stream);
  if (!read) {
    outcome.failed = true;
    outcome.messages = "marnoscope-report: " + EscapedText(name) + ": cannot read: " + ErrorText(error) + "\n";
    return outcome;
  }
  std::vector<Run> runs = parser.FinishAll();
  if (parser.ErrorCount() > 0) {
    Describe(parser, lenient ? "warning: " : "", outcome.messages);
    if (!lenient) {
      outcome.failed = true;
      return outcome;
    }
  }
  if (onThread.render)
    for (const Run& run : runs) {
      std::string text = (*onThread.render)(run);
      // A file of one run (most are) keeps its text as rendered, uncopied.
      if (outcome.text.empty()) outcome.text = std::move(text);
      else outcome.text += text;
    }
  else {
    if (onThread.trim)
      for (Run& run : runs) (*onThread.trim)(run);
    outcome.runs = std::move(runs);
  }
  return outcome;
}

// One file; whatever goes wrong (memory, say) is that file's failure, on
// whichever thread it happens.
Outcome ConvertOne(const std::string& name, bool lenient,
                   const OnThread& onThread) {
  try {
    return ConvertStream(name, lenient, onThread);
  } catch (const std::exception& e) {
    Outcome outcome;
    outcome.failed = true;
    outcome.messages = "marnoscope-report: " + EscapedText(name) + ": " + e.what() + "\n";
    return outcome;
  }
}

#ifdef MARNOSCOPE_REPORT_THREADS
// Converts on `jobs` threads, this one among them: it hands the outcomes
// over in order, as soon as each is ready, and converts the next file
// while the one it waits for is not. The threads keep at most kWindow
// files ahead of the hand-over. (A hand-over thread of its own beside
// `jobs` converting ones would be one thread too many on every processor:
// it would wait for a processor while the window filled, and all of them
// with it.)
void ConvertOnThreads(const std::vector<std::string>& files, const InputOptions& options, unsigned jobs,
                      const OnThread& onThread,
                      const std::function<void(Outcome&)>& handOver) {
  // The window's outcomes, file i's at i % kWindow: a file is taken only
  // once the one kWindow before it is handed over.
  std::vector<Outcome> outcomes(std::min(files.size(), kWindow));
  std::vector<char> ready(outcomes.size(), 0);
  std::mutex mutex;
  std::condition_variable slotReady, windowOpen;
  size_t next = 0, handed = 0;
  // The file the hand-over waits for, if it waits: only its outcome wakes
  // it (one wake-up per file would switch threads for each of thousands).
  size_t awaited = SIZE_MAX;
  auto windowHasRoom = [&] { return next < files.size() && next < handed + kWindow; };
  // Converts file i, taken under the lock, which it holds again on return.
  auto convert = [&](std::unique_lock<std::mutex>& lock, size_t i) {
    lock.unlock();
    Outcome outcome = ConvertOne(files[i], options.lenient, onThread);
    lock.lock();
    outcomes[i % kWindow] = std::move(outcome);
    ready[i % kWindow] = 1;
  };
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      windowOpen.wait(lock, [&] { return next >= files.size() || windowHasRoom(); });
      if (next >= files.size()) return;
      const size_t i = next++;
      convert(lock, i);
      if (i == awaited) slotReady.notify_one();  // only the hand-over waits for it
    }
  };
  std::vector<std::thread> workers;
  for (unsigned j = 1; j < jobs && j < files.size(); ++j) workers.emplace_back(work);
  for (size_t i = 0; i < files.size(); ++i) {
    Outcome outcome;
    {
      std::unique_lock<std::mutex> lock(mutex);
      awaited = i;
      while (!ready[i % kWindow]) {
        if (windowHasRoom()) convert(lock, next++);
        else slotReady.wait(lock);
      }
      outcome = std::move(outcomes[i % kWindow]);
      ready[i % kWindow] = 0;
      handed = i + 1;
    }
    windowOpen.notify_one();
    handOver(outcome);
  }
  for (std::thread& worker : workers) worker.join();
}
#endif

// Converts the files, on several threads where there are several, and
// hands each outcome over in the order of the files.
int Convert(const std::vector<std::string>& files, const InputOptions& options,
            const OnThread& onThread, const std::function<void(Outcome&)>& deliver,
            const std::function<void()>* failed = nullptr) {
  [[maybe_unused]] unsigned jobs = std::max(1u, options.jobs);
  // Standard input is one stream: read it on one thread only.
  if (std::find(files.begin(), files.end(), "-") != files.end()) jobs = 1;
  int status = 0;
  const std::function<void(Outcome&)> handOver = [&](Outcome& outcome) {
    if (!outcome.messages.empty()) std::cerr << outcome.messages << std::flush;
    if (outcome.failed) {
      status = kBadInput;
      if (failed) (*failed)();
    } else
      deliver(outcome);
    outcome = Outcome();
  };
#ifdef MARNOSCOPE_REPORT_THREADS
  if (jobs > 1 && files.size() > 1) {
    ConvertOnThreads(files, options, jobs, onThread, handOver);
    return status;
  }
#endif
  for (const std::string& name : files) {
    Outcome outcome = ConvertOne(name, options.lenient, onThread);
    handOver(outcome);
  }
  return status;
}

}  // namespace

unsigned DefaultJobs() {
#ifdef MARNOSCOPE_REPORT_THREADS
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
#else
  return 1;
#endif
}

int ConvertFiles(const std::vector<std::string>& files, const InputOptions& options,
                 const std::function<void(std::vector<Run>&&)>& take) {
  return Convert(files, options, OnThread{}, [&](Outcome& outcome) { take(std::move(outcome.runs)); });
}

int ConvertAndRender(const std::vector<std::string>& files, const InputOptions& options,
                     const std::function<std::string(const Run&)>& render,
                     const std::function<void(const std::string&)>& write) {
  return Convert(files, options, OnThread{&render, nullptr}, [&](Outcome& outcome) { write(outcome.text); });
}

int ConvertEachFile(const std::vector<std::string>& files, const InputOptions& options,
                    const std::function<void(Run&)>& trim, const std::function<void(std::vector<Run>*)>& take) {
  std::function<void()> failed = [&] { take(nullptr); };
  return Convert(files, options, OnThread{nullptr, &trim}, [&](Outcome& outcome) { take(&outcome.runs); }, &failed);
}
