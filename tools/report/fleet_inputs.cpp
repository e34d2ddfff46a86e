// Reads a fleet's machines: folders and JSON Lines (fleet_inputs.h).
#include "fleet_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <system_error>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "fleet_rows.h"
#include "results/fleet/fleet_runs.h"
#include "results/model/label_text.h"
#include "results/model/machine_folder.h"
#include "results/model/machine_states.h"
#include "machine_record.h"
#include "system/file_names.h"
#include "system/threads.h"

using namespace marnoscope::results;

namespace {

// A JSON Lines row is a run and its record: a run's JSON is tens of kB, so
// a row of this size is no row, and is not read whole.
constexpr size_t kRowLimit = size_t(4) << 20;

// The subcommand that reads, as its lines name it: set once, before any
// thread starts.
std::string command = "fleet";

// One line; whatever it quotes of the input is escaped.
void Say(const std::string& line) { std::cerr << "marnoscope-report: " << command << ": " << EscapedText(line) << '\n'; }

std::string LastPart(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  size_t slash = trimmed.find_last_of("/\\");
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder + name : folder + "/" + name;
}

// The order a folder's run files were made in: by the set's start, then N
// (RunFileName); other names after those, by name.
std::tuple<int, std::string, long, std::string> MadeOrder(const std::string& name) {
  if (std::optional<RunFileName> run = ParseRunFileName(name)) return {0, run->stamp, run->number, name};
  return {1, "", 0, name};
}

// A machine's folder: its record and its run files, in the order made.
struct MachineFolder {
  std::string path;
  FleetMachine machine;
  std::vector<std::string> files;
  std::vector<std::optional<RunMade>> made;  // of each file, from its name
  bool bad = false;
};

bool ReadRecord(const std::string& path, Machine* record) {
  std::string error;
  bool unreadable = false;
  std::optional<Machine> machine = ReadMachineFile(path, &error, &unreadable);
  if (!machine) {
    Say(path + ": " + (unreadable ? "cannot read: " : "") + error);
    return false;
  }
  *record = std::move(*machine);
  return true;
}

// The folder's records, each state of the machine that its sets saw:
// machine.json first, then each later state in the order of its start.
bool ReadStates(const std::string& path, const std::vector<std::string>& later, FleetMachine* machine) {
  machine->states.emplace_back();
  if (!ReadRecord(Join(path, kMachineRecordFileName), &machine->states.back().record)) return false;
  bool good = true;
  for (const std::string& name : later) {
    MachineState state;
    state.since = *ParseStateRecordFileName(name);
    if (!ReadRecord(Join(path, name), &state.record)) {
      good = false;
      continue;
    }
    if (!SameMachine(state.record, machine->states.front().record)) {
      Say(Join(path, name) + " is the record of another machine (" + TextOr(state.record.hostName) + ") than " +
          kMachineRecordFileName + " (" + TextOr(machine->states.front().record.hostName) +
          "): a machine's folder holds the states of one machine");
      good = false;
      continue;
    }
    machine->states.push_back(std::move(state));
  }
  machine->record = machine->states.back().record;
  return good;
}

// The folder of one machine; false where it is none.
bool ReadMachineFolder(const std::string& path, const std::vector<FolderEntry>& entries, MachineFolder* folder) {
  folder->path = path;
  folder->machine.source = path;
  std::vector<std::string> names, later;
  bool good = true;
  for (const FolderEntry& e : entries) {
    if (e.name == kMachineRecordFileName || e.name == kSetLockFileName) continue;
    if (ParseStateRecordFileName(e.name)) {
      later.push_back(e.name);  // their stamps are of one width: by name is by time
      continue;
    }
    if (!e.file) {
      Say(Join(path, e.name) + ": not a run file: a machine's folder holds its records and its run files only");
      good = false;
      continue;
    }
    names.push_back(e.name);
  }
  std::sort(later.begin(), later.end());
  good = ReadStates(path, later, &folder->machine) && good;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return MadeOrder(a) < MadeOrder(b); });
  for (const std::string& name : names) {
    folder->files.push_back(Join(path, name));
    std::optional<RunFileName> run = ParseRunFileName(name);
    folder->made.push_back(run ? std::optional<RunMade>(RunMade{run->stamp, run->number}) : std::nullopt);
  }
  if (names.empty()) {
    Say(path + ": no run files beside " + kMachineRecordFileName);
    good = false;
  }
  const std::optional<std::string>& host = folder->machine.record.hostName;
  folder->machine.name = host && !host->empty() ? *host : LastPart(path);
  return good;
}

// A folder named on the command line: a machine's, or one of machines'.
bool ExpandFolder(const std::string& path, std::vector<MachineFolder>* folders) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(path, &entries)) {
    Say(path + ": cannot read: " + std::strerror(errno));
    return false;
  }
  bool record = std::any_of(entries.begin(), entries.end(), [](const FolderEntry& e) { return e.name == kMachineRecordFileName; });
  if (record) {
    folders->emplace_back();
    if (ReadMachineFolder(path, entries, &folders->back())) return true;
    folders->back().bad = true;
    return false;
  }
  bool machines = !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const FolderEntry& e) { return e.folder; });
  if (!machines) {
    Say(path + ": no " + kMachineRecordFileName + " (a machine's folder holds its record, from marnoscope machine, beside its run files)");
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  bool good = true;
  for (const FolderEntry& e : entries) {
    std::string sub = Join(path, e.name);
    std::vector<FolderEntry> inner;
    if (!ListFolder(sub, &inner)) {
      Say(sub + ": cannot read: " + std::strerror(errno));
      good = false;
      continue;
    }
    if (std::none_of(inner.begin(), inner.end(), [](const FolderEntry& i) { return i.name == kMachineRecordFileName; })) {
      Say(sub + ": no " + kMachineRecordFileName + " (a machine's folder holds its record, from marnoscope machine, beside its run files)");
      good = false;
      continue;
    }
    folders->emplace_back();
    if (!ReadMachineFolder(sub, inner, &folders->back())) folders->back().bad = true, good = false;
  }
  return good;
}


// The runs of JSON Lines, each with its record, into machines by name: a
// batch of lines at a time, read on several threads, taken in order.
class JsonLinesReader {
 public:
  JsonLinesReader(const std::string& path, unsigned jobs, FleetInput* input, std::map<std::string, size_t>* byName)
      : path_(path), jobs_(jobs), input_(input), byName_(byName) {}
  ~JsonLinesReader() {
#ifdef MARNOSCOPE_REPORT_THREADS
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    pieceDone_.notify_all();
    for (std::thread& thread : readers_) thread.join();
    if (adder_.joinable()) adder_.join();
#endif
  }

  bool Read() {
    std::FILE* file = OpenToRead(path_);
    if (!file) {
      Say(path_ + ": cannot read: " + std::strerror(errno));
      return false;
    }
    Batch* pending = &slots_[0].batch;
    // A file whose size is known gets its room at once, not grown to it.
    std::error_code unknown;
    const uintmax_t bytes = std::filesystem::file_size(path_, unknown);
    if (!unknown) pending->Room(size_t(std::min<uintmax_t>(bytes + 1, kBatchBytes + kChunk + 1)));
    bool skipping = false;  // the rest of a row too long to be one
    for (;;) {
      // Straight into the batch: the bytes are copied once, by the kernel.
      // Room for the read and for the line end that a file's last line
      // may lack.
      const size_t chunk = std::min(kChunk, std::max(pending->Free(), size_t(64) << 10));
      char* to = pending->Room(chunk + 1);
      size_t n = std::fread(to, 1, chunk, file);
      const bool end = n < chunk;
      if (skipping) {
        const char* newline = static_cast<const char*>(std::memchr(to, '\n', n));
        skipping = !newline;
        size_t skipped = skipping ? n : size_t(newline - to) + 1;
        std::memmove(to, to + skipped, n - skipped);
        n -= skipped;
      }
      pending->size += n;
      if (end && std::ferror(file)) {
        Settle();
        Say(path_ + ": cannot read: " + std::strerror(errno ? errno : EIO));
        std::fclose(file);
        return false;
      }
      if (end && pending->size && pending->bytes[pending->size - 1] != '\n') pending->bytes[pending->size++] = '\n';
      if (pending->size >= kBatchBytes || end) {
        size_t last = pending->Text().rfind('\n');
        if (last != std::string_view::npos) pending = TakeAside(last + 1);
        // A row that goes on past the bound is said once and not kept.
        if (!end && pending->size > kRowLimit) {
          Settle();
          ++line_;
          Fail(path_ + ":" + std::to_string(line_) + ": " + kLongRow);
          pending->size = 0;
          skipping = true;
        }
      }
      if (end) break;
    }
    std::fclose(file);
    Settle();
    OrderStates();
    return good_;
  }

 private:
  // The readings of a piece of a batch's lines and which of them were blank.
  struct Piece {
    std::vector<ReadLine> read;
    std::vector<HeadlineMedians> headlines;  // of each run read
    std::vector<char> blank;
  };
  static constexpr size_t kBatchBytes = 8 << 20;
  static constexpr size_t kPiece = 256 << 10;
  static constexpr size_t kChunk = 1 << 20;

  // A batch of whole lines, read into room made as it is needed (not
  // zeroed: only what fread fills is read): at most a batch and the chunk
  // that ends it, and the line end that a file's last line may lack.
  struct Batch {
    std::unique_ptr<char[]> bytes;
    size_t size = 0, capacity = 0;
    // Room for `want` more bytes, made by doubling (a small file's batch
    // stays small), up to what a batch can need.
    char* Room(size_t want) {
      if (size + want > capacity) {
        size_t grown = std::max(capacity * 2, size_t(64) << 10);
        while (grown < size + want) grown *= 2;
        grown = std::max(std::min(grown, kBatchBytes + kChunk + 1), size + want);
        std::unique_ptr<char[]> larger(new char[grown]);
        if (size) std::memcpy(larger.get(), bytes.get(), size);
        bytes = std::move(larger);
        capacity = grown;
      }
      return bytes.get() + size;
    }
    size_t Free() const { return capacity - size; }
    std::string_view Text() const { return std::string_view(bytes.get(), size); }
  };
  static constexpr const char* kLongRow = "a row longer than 4 MiB, which no run with its record is";

  // A batch in hand: its bytes, and once taken, its pieces' readings and
  // which of them are read. Batches go round kSlots of these: one being
  // read from the file, the others being read on the reading threads and
  // added in order, so that no thread waits for a batch's last piece.
  struct Slot {
    Batch batch;
    std::vector<Piece> pieces;
    std::vector<char> done;
    bool taken = false;  // till its lines are added
  };
  static constexpr size_t kSlots = 3;

  // The first `bytes` of the batch being read (whole lines) taken: its
  // pieces read on the reading threads and added in order on the adding
  // one, while the next is read into the next slot, once that slot's lines
  // are added. The rest (the start of a line) goes with the next. Returns
  // the next batch.
  Batch* TakeAside(size_t bytes) {
    const size_t next = (current_ + 1) % kSlots;
    Slot& taking = slots_[current_];
    Slot& following = slots_[next];
#ifdef MARNOSCOPE_REPORT_THREADS
    {
      std::unique_lock<std::mutex> lock(mutex_);
      slotFree_.wait(lock, [&] { return !following.taken || addFailed_; });
      if (addFailed_) std::rethrow_exception(std::exchange(addFailed_, nullptr));
    }
#endif
    Batch& pending = following.batch;
    pending.size = 0;
    // Each buffer made at the first's size at once: grown by doubling, it
    // would let go of large blocks, and the allocator would then keep what
    // the reading threads let go of.
    if (!pending.bytes) pending.Room(taking.batch.capacity);
    const size_t rest = taking.batch.size - bytes;
    std::memcpy(pending.Room(rest + 1), taking.batch.bytes.get() + bytes, rest);
    pending.size = rest;
    taking.batch.size = bytes;
    // The batch in pieces of about kPiece bytes, each the lines that begin
    // in it: found, read and let go of on every thread (none of it on one),
    // a machine's rows, which follow one another, mostly in one piece, whose
    // thread then reads their record once.
    taking.pieces.resize((bytes + kPiece - 1) / kPiece);
    taking.done.assign(taking.pieces.size(), 0);
#ifdef MARNOSCOPE_REPORT_THREADS
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taking.taken = true;
      for (size_t p = 0; p < taking.pieces.size(); ++p) queue_.push_back({current_, p});
      ++takenBatches_;
    }
    if (readers_.empty()) Start();
    work_.notify_all();
    pieceDone_.notify_all();  // the adding thread may wait for a batch
#else
    for (size_t p = 0; p < taking.pieces.size(); ++p) ReadPieceOf(taking, p);
    AddLines(taking);
#endif
    current_ = next;
    return &pending;
  }

  void ReadPieceOf(Slot& slot, size_t p) {
    const std::string_view text = slot.batch.Text();
    ReadPiece(text, p * kPiece, std::min(text.size(), (p + 1) * kPiece), &slot.pieces[p]);
  }

  void AddLines(Piece& piece) {
    for (size_t i = 0; i < piece.read.size(); ++i) {
      ++line_;
      if (!piece.blank[i]) Add(piece.read[i], piece.headlines[i]);
    }
  }
  void AddLines(Slot& slot) {
    for (Piece& piece : slot.pieces) AddLines(piece);
  }

#ifdef MARNOSCOPE_REPORT_THREADS
  // The reading threads, which take the pieces in the order queued, and
  // the adding thread, which adds each batch's pieces in order as each is
  // read.
  void Start() {
    for (unsigned t = 0; t < std::max(1u, jobs_); ++t)
      readers_.emplace_back([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
          work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
          if (stop_) return;
          const auto [slot, p] = queue_.front();
          queue_.pop_front();
          lock.unlock();
          ReadPieceOf(slots_[slot], p);  // each line's failure is its own
          lock.lock();
          slots_[slot].done[p] = 1;
          if (slot == addingSlot_ && p == addingPiece_) pieceDone_.notify_one();
        }
      });
    adder_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      for (size_t batch = 0;; ++batch) {
        pieceDone_.wait(lock, [&] { return stop_ || takenBatches_ > batch; });
        if (stop_) return;
        const size_t slot = batch % kSlots;
        Slot& s = slots_[slot];
        try {
          for (size_t p = 0; p < s.pieces.size(); ++p) {
            addingSlot_ = slot;
            addingPiece_ = p;
            pieceDone_.wait(lock, [&] { return stop_ || s.done[p]; });
            if (stop_) return;
            lock.unlock();
            AddLines(s.pieces[p]);
            lock.lock();
          }
        } catch (...) {
          if (!lock.owns_lock()) lock.lock();
          addFailed_ = std::current_exception();
        }
        addingSlot_ = SIZE_MAX;
        s.taken = false;
        ++addedBatches_;
        slotFree_.notify_all();
        if (addFailed_) return;
      }
    });
  }
#endif

  // Every batch so far taken: its lines said, its machines added.
  void Settle() {
#ifdef MARNOSCOPE_REPORT_THREADS
    std::unique_lock<std::mutex> lock(mutex_);
    slotFree_.wait(lock, [&] { return addedBatches_ == takenBatches_ || addFailed_; });
    if (addFailed_) std::rethrow_exception(std::exchange(addFailed_, nullptr));
#endif
  }

  // The lines of `text` (whole lines) that begin in [from, to), into
  // *piece, in place of what it held (the readings of the batch before
  // last, let go of here).
  static void ReadPiece(std::string_view text, size_t from, size_t to, Piece* piece) {
    size_t start = from;
    if (from > 0) {
      const size_t newline = text.find('\n', from - 1);
      start = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    size_t count = 0;
    for (; start < to; ++count) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(start, end - start);
      start = end + 1;
      if (count == piece->read.size()) {
        piece->read.emplace_back();
        piece->headlines.emplace_back();
        piece->blank.push_back(0);
      }
      ReadLine& read = piece->read[count];
      read = ReadLine();
      piece->headlines[count].clear();
      piece->blank[count] = 0;
      // Whatever goes wrong (memory, say) is that line's failure, on
      // whichever thread it happens.
      try {
        if (line.size() > kRowLimit) read.error = kLongRow;
        else if (line.find_first_not_of(" \t\r") == std::string_view::npos) piece->blank[count] = 1;
        else if ((read = ReadOneLine(line)).run) piece->headlines[count] = HeadlineMediansOf(read.run->run);
      } catch (const std::exception& e) {
        read = ReadLine();
        read.error = std::string("cannot be read: ") + e.what();
      }
    }
    piece->read.resize(count);
    piece->headlines.resize(count);
    piece->blank.resize(count);
  }

  void Add(ReadLine& read, const HeadlineMedians& headlines) {
    // Made only where something is said: most rows say nothing.
    auto where = [this] { return path_ + ":" + std::to_string(line_) + ": "; };
    if (!read.run) return Fail(where() + read.error);
    const Run& run = read.run->run;
    if (!IsBenchmarkRun(run.kind)) return Fail(where() + "a " + KindName(run.kind) + " run, not a speed or memspeed run");
    const std::optional<std::string>& host = read.run->record.hostName;
    if (!host || host->empty()) return Fail(where() + "its machine record has no host name to tell the machine by");
    auto found = byName_->find(*host);
    if (found != byName_->end() && input_->machines[found->second].source != path_)
      return Fail(where() + input_->machines[found->second].source + " and " + path_ + " are both " + *host);
    // Rows of one machine whose records differ are its states through
    // time, where each row says when it was made and the records name one
    // machine; else two machines claim one name.
    std::vector<std::string>& texts = records_[*host];
    size_t state = std::find(texts.begin(), texts.end(), read.record) - texts.begin();
    if (state == texts.size() && !texts.empty() &&
        (!run.made || anyUntimed_.count(*host) ||
         !SameMachine(read.run->record, input_->machines[found->second].states.front().record)))
      return Fail(where() + "two records claim the machine " + *host);
    if (!run.made) anyUntimed_.insert(*host);
    if (found == byName_->end()) {
      found = byName_->emplace(*host, input_->machines.size()).first;
      FleetMachine machine;
      machine.name = *host;
      machine.source = path_;
      input_->machines.push_back(std::move(machine));
      mine_.push_back(found->second);
    }
    FleetMachine& machine = input_->machines[found->second];
    if (state == texts.size()) {
      texts.push_back(read.record);
      machine.states.push_back({"", std::move(read.run->record)});
    }
    machine.runs.push_back(ReduceRun(run, headlines, input_->figures));
    statesOf_[found->second].push_back(state);
  }

  // Each machine's states in the order they were first seen in, each from
  // the start of its first run's set, and its record the latest.
  void OrderStates() {
    for (size_t m : mine_) {
      FleetMachine& machine = input_->machines[m];
      const std::vector<size_t>& of = statesOf_[m];
      for (size_t r = 0; r < machine.runs.size(); ++r)
        if (const std::optional<RunMade>& made = machine.runs[r].made) {
          std::string& since = machine.states[of[r]].since;
          if (since.empty() || made->stamp < since) since = made->stamp;
        }
      if (machine.states.size() > 1)
        std::stable_sort(machine.states.begin(), machine.states.end(),
                         [](const MachineState& a, const MachineState& b) { return a.since < b.since; });
      machine.record = machine.states.back().record;
    }
  }

  void Fail(const std::string& line) {
    Say(line);
    good_ = false;
  }

  Slot slots_[kSlots];
  size_t current_ = 0;  // the slot being read into
#ifdef MARNOSCOPE_REPORT_THREADS
  std::mutex mutex_;
  std::condition_variable work_, pieceDone_, slotFree_;
  std::deque<std::pair<size_t, size_t>> queue_;  // slot, piece: what the reading threads are to read
  size_t takenBatches_ = 0, addedBatches_ = 0;
  size_t addingSlot_ = SIZE_MAX, addingPiece_ = 0;  // the piece the adding thread waits for
  bool stop_ = false;
  std::exception_ptr addFailed_;
  std::vector<std::thread> readers_;
  std::thread adder_;
#endif
  std::string path_;
  unsigned jobs_;
  FleetInput* input_;
  std::map<std::string, size_t>* byName_;
  std::map<std::string, std::vector<std::string>> records_;  // name -> its records as read, a state each
  std::set<std::string> anyUntimed_;                         // names with a row that says not when it was made
  std::vector<size_t> mine_;                                 // the machines this file brought
  std::map<size_t, std::vector<size_t>> statesOf_;           // machine -> the state of each of its runs
  size_t line_ = 0;
  bool good_ = true;
};

}  // namespace

namespace {

// Every folder's run files through the parser, file by file in order,
// each run reduced into its machine; a folder with a file that is no
// benchmark run is bad. False where a file could not be read.
bool ReadFolderRuns(std::vector<MachineFolder>& folders, const InputOptions& options, FleetInput* input) {
  std::vector<std::string> files;
  std::vector<size_t> owner;
  std::vector<const std::optional<RunMade>*> made;
  for (size_t f = 0; f < folders.size(); ++f)
    for (size_t i = 0; i < folders[f].files.size(); ++i) {
      files.push_back(folders[f].files[i]);
      owner.push_back(f);
      made.push_back(&folders[f].made[i]);
    }
  size_t next = 0;
  // All the screen reads of a run is its kind, where it came from and its
  // headline medians: the rest (hundreds of figures) is let go of on the
  // converting threads.
  auto trim = [](Run& run) {
    run.figures = {};
    run.derived = {};
    run.failures = {};
    run.absent = {};
    run.cpuid.reset();
    run.warnings = {};
    run.medians.erase(std::remove_if(run.medians.begin(), run.medians.end(),
                                     [](const Median& m) { return !HeadlineOf(m); }),
                      run.medians.end());
  };
  int status = ConvertEachFile(files, options, trim, [&](std::vector<Run>* runs) {
    MachineFolder& folder = folders[owner[next]];
    const std::optional<RunMade>& when = *made[next];
    const std::string& name = files[next++];
    if (!runs) {
      folder.bad = true;
      return;
    }
    if (runs->empty()) {
      Say(name + ": no run in it");
      folder.bad = true;
    }
    for (const Run& run : *runs) {
      if (!IsBenchmarkRun(run.kind)) {
        Say(name + ": a " + std::string(KindName(run.kind)) + " run, not a speed or memspeed run");
        folder.bad = true;
        break;
      }
      folder.machine.runs.push_back(ReduceRun(run, input->figures));
      folder.machine.runs.back().made = when;
    }
  });
  return status == 0;
}

}  // namespace

bool ReadRunFolders(const std::string& path, const char* subcommand, std::vector<FolderRuns>* out) {
  command = subcommand;
  std::vector<MachineFolder> folders;
  bool good = ExpandFolder(path, &folders);
  for (MachineFolder& folder : folders) {
    if (folder.bad) continue;
    out->push_back({folder.path, std::move(folder.machine.states), std::move(folder.files), std::move(folder.made)});
  }
  return good;
}

const MachineState& StateOfRun(const std::vector<MachineState>& states, const std::optional<RunMade>& made) {
  return made ? states[StateAt(states, made->stamp)] : states.front();
}

int ReadFleet(const std::vector<std::string>& arguments, const InputOptions& options, FleetInput* input,
              const char* subcommand) {
  command = subcommand;
  bool good = true;
  std::vector<MachineFolder> folders;
  std::vector<std::string> lines;
  for (const std::string& argument : arguments) {
    if (IsFolder(argument))
      good = ExpandFolder(argument, &folders) && good;
    else
      lines.push_back(argument);
  }
  good = ReadFolderRuns(folders, options, input) && good;
  for (MachineFolder& folder : folders) {
    if (folder.bad) {
      good = false;
      if (!options.lenient) continue;
      Say(folder.path + ": left out");
      continue;
    }
    input->machines.push_back(std::move(folder.machine));
  }
  std::map<std::string, size_t> byName;
  for (size_t m = 0; m < input->machines.size(); ++m) byName.emplace(input->machines[m].name, m);
  for (const std::string& path : lines) good = JsonLinesReader(path, options.jobs, input, &byName).Read() && good;

  std::string clash = FleetNameClash(input->machines);
  if (!clash.empty()) {
    Say("two folders claim one machine: " + clash);
    return kBadInput;
  }
  return good || options.lenient ? 0 : kBadInput;
}
