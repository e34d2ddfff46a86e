// Running gnuplot over a script: a thread writes the script while the
// caller's thread reads the chart, another reads the messages, so that no
// pipe fills up and stops the other side.
#include "system/gnuplot_process.h"

#include "results/model/label_text.h"
#include "system/child_process.h"

std::string GnuplotNotFound() {
  return std::string("gnuplot not found on PATH: html, plot and fleet --html need it; install the package ") + kGnuplotPackage;
}

bool RunGnuplot(const std::string& script, std::string* output, std::string* error) {
  Child child;
  if (!StartGnuplot(&child, error)) return false;
  std::string messages;
  Worker writer([&] {
    WriteAll(child.input, script);
    Close(child.input);
  });
  Worker messageReader([&] { ReadAll(child.messages, &messages); });
  if (!writer.Started() || !messageReader.Started()) {
    // Closing our ends ends gnuplot: end of input, or a broken pipe.
    if (!writer.Started()) Close(child.input);
    Close(child.output);
    if (!messageReader.Started()) Close(child.messages);
    writer.Join();
    messageReader.Join();
    Wait(&child);
    if (messageReader.Started()) Close(child.messages);
    *error = "cannot start a thread to run gnuplot";
    return false;
  }
  output->clear();
  ReadAll(child.output, output);
  writer.Join();
  messageReader.Join();
  Close(child.output);
  Close(child.messages);
  int status = Wait(&child);
  if (status == 0) return true;
  // gnuplot repeats the failing command and marks the place; its last
  // line says what was wrong.
  std::string last;
  size_t end = messages.find_last_not_of("\r\n ");
  if (end != std::string::npos) {
    size_t start = messages.find_last_of('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    last = messages.substr(start, end + 1 - start);
    last = marnoscope::results::LabelText(last.substr(last.find_first_not_of(' ')));
  }
  *error = "gnuplot failed (" + (status < 0 ? std::string("ended abnormally") : "exit status " + std::to_string(status)) +
           ")" + (last.empty() ? "" : ": " + last);
  return false;
}
