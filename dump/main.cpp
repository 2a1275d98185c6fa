// tvldump: prints the rows that the viewer shows for install log files, as TSV, CSV or JSON Lines.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <system_error>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Conversion.h"
#include "Options.h"
#include "RowWriter.h"
#include "Console.h"
#include "tvl/System.h"
#include "tvl/TextPolicy.h"
#include "tvl/Version.h"

namespace {

using tvl::dump::Call;
using tvl::dump::Options;

// Exit statuses: what a script can trust.
constexpr int ExitComplete = 0;      // every file read completely, every row and record written
constexpr int ExitSomeFilesBad = 1;  // complete output, but a file was missing, unreadable or damaged
constexpr int ExitWrongCall = 2;     // nothing was converted
constexpr int ExitIncomplete = 3;    // the output is incomplete: a write failed, memory ran out, the list broke off

// stderr, for the messages; set up first thing.
tvl::LineOutput* errors = nullptr;

// What begins each of the program's lines on stderr.
constexpr std::string_view Prefix = "tvldump: ";
// The name of the rows' output in a message.
constexpr std::string_view RowsOutputName = "Ausgabe: ";
// A file named for output that could not be made or emptied, with what the system said; empty
// where memory ran out for the words.
constexpr std::string_view CannotMakeText = "Datei kann nicht angelegt werden";
std::string OutputFailedText(tvl::SystemCode code) noexcept {
  try {
    return tvl::WithSystemWords(CannotMakeText, code);
  } catch (...) {
    return {};
  }
}
// A file that a call made for its output, removed again when the call could not go on.
constexpr std::string_view CreatedFileRemovedText = "angelegte Datei wieder entfernt";

// One line on stderr: the parts one after the other (those of head, then those of rest), escaped
// as TSV is, so that no control character of a file name or an argument reaches the terminal.
// Allocates nothing.
void Diagnostic(std::initializer_list<std::string_view> head, std::initializer_list<std::string_view> rest = {}) {
  if (errors == nullptr) return;
  tvl::FixedLine line(*errors);
  line += Prefix;
  for (const std::string_view part : head) tvl::AppendTsvEscapedUtf8(part, line);
  for (const std::string_view part : rest) tvl::AppendTsvEscapedUtf8(part, line);
  line += "\n";
  (void)line.Finish();
}

// What the system said of a failure, as far as memory allows.
std::string SystemWords(tvl::SystemCode code) noexcept {
  try {
    return tvl::SystemWordsText(code);
  } catch (...) {
    return {};
  }
}

// A failed write of an output: a message unless the reader went away.
void OutputFailed(std::string_view what, const tvl::StreamError& error) {
  if (!error.brokenPipe) Diagnostic({what, SystemWords(error.code)});
}

// Writes text to stdout: ExitComplete, or ExitIncomplete when stdout cannot take it.
int Print(std::string_view text) {
  const tvl::StreamError error = tvl::WriteStandardStream(tvl::StandardStream::Output, text);
  if (error.failed) OutputFailed(RowsOutputName, error);
  return error.failed ? ExitIncomplete : ExitComplete;
}

int WrongCall(std::string_view problem) {
  Diagnostic({problem});
  if (errors != nullptr) errors->Write(std::string(tvl::dump::Usage) + "'tvldump --help' zeigt mehr.\n");
  return ExitWrongCall;
}

// Writes what became of a file after its rows: the problems on stderr, the status record; and
// keeps what the exit status must say. Allocates nothing.
struct Delivery {
  tvl::LineOutput& rows;
  tvl::LineOutput* status;
  std::uint64_t firstFileIndex;
  bool someFileBad = false;
  bool incomplete = false;

  // False when the rows' output failed and nothing more can be written.
  bool Deliver(std::size_t index, const std::string& file, const tvl::Converted& result) {
    // Rows go out before the problems, so that a terminal shows the message after the file's rows.
    rows.Write(result.rows);
    result.ForEachProblem([&](std::initializer_list<std::string_view> parts) { Diagnostic({file, ": "}, parts); });
    if (!result.Complete()) someFileBad = true;
    if (result.MemoryRanOut()) incomplete = true;  // that file's rows stop early
    if (rows.Failed()) return false;
    if (status != nullptr && !tvl::WriteStatusRecord(*status, file, firstFileIndex + index, result)) {
      OutputFailed("Statusdatei: ", status->Error());
      incomplete = true;
      status = nullptr;
    }
    return true;
  }

  int ExitStatus() const {
    if (incomplete || rows.Failed()) return ExitIncomplete;
    return someFileBad ? ExitSomeFilesBad : ExitComplete;
  }
};

// The files and outputs of a call, opened and prepared: the list of names, the status file, the
// rows' output (a file, or standard output when none is prepared).
struct Opened {
  std::unique_ptr<tvl::InputFile> list;
  std::unique_ptr<tvl::PreparedOutput> status, rows;
  std::unique_ptr<tvl::OutputStream> standardOutput;
};

// A file that the call could not open: memory that ran out is out of memory (the output is
// incomplete); anything else is a wrong call, which changes nothing.
int OpenFailed(const std::string& name, const std::string& text, tvl::SystemCode code) {
  if (tvl::SystemCodeIsOutOfMemory(code)) {
    Diagnostic({name, ": ", tvl::OutOfMemoryText});
    return ExitIncomplete;
  }
  Diagnostic({name, ": ", text});
  return ExitWrongCall;
}

// A file of the call and what it is to the call, for a message that names both of two.
struct Role {
  std::string_view name;
  std::string_view role;
  std::optional<tvl::FileIdentity> identity;
};

// The files that the call reads, as their names name them now.
std::vector<Role> Inputs(const Options& options, const Opened& opened) {
  std::vector<Role> inputs;
  inputs.reserve(options.files.size() + 1);
  if (opened.list) inputs.push_back({*options.filesFrom, "Namensliste", opened.list->Identity()});
  for (const std::string& file : options.files) inputs.push_back({file, "Protokoll", tvl::IdentifyFile(file)});
  return inputs;
}

// The files that the call writes: an output that is open as the file opened, one that is not yet as
// its name names it now.
std::vector<Role> Outputs(const Options& options, const Opened& opened) {
  const auto identity = [](const std::optional<std::string>& name,
                           const std::unique_ptr<tvl::PreparedOutput>& prepared) {
    if (prepared) return prepared->Output().Identity();
    return name ? tvl::IdentifyFile(*name) : std::nullopt;
  };
  std::vector<Role> outputs;
  if (options.outputFile) {
    outputs.push_back({*options.outputFile, "Ausgabe", identity(options.outputFile, opened.rows)});
  } else {
    outputs.push_back({"Standardausgabe", "Ausgabe", opened.standardOutput->Identity()});
  }
  if (options.statusFile) {
    outputs.push_back({*options.statusFile, "Statusdatei", identity(options.statusFile, opened.status)});
  }
  return outputs;
}

// Whether a file is named twice where one of the two is written: an output that is a log, the
// list, or the other output (hard links and symbolic links to one file included) would be emptied
// before it is read, or written twice over. Says which two; true when one is.
bool SameFileTwice(const std::vector<Role>& outputs, const std::vector<Role>& inputs) {
  const auto same = [](const Role& a, const Role& b) {
    if (!a.identity || a.identity != b.identity) return false;
    Diagnostic({a.name, " (", a.role, ") und ", b.name, " (", b.role, ") sind dieselbe Datei"});
    return true;
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (same(outputs[i], outputs[j])) return true;
    }
    for (const Role& input : inputs) {
      if (same(outputs[i], input)) return true;
    }
  }
  return false;
}

// Opens what the call names: the list, and every output prepared, none emptied yet. A call that
// cannot open one, or that names one file twice where one of the two is written, changes nothing:
// a file made here is removed again when opened goes. The files are compared before each output
// is opened (a system that lets a file be open for writing once refuses the second opening for
// another reason) and after (where a link led to nothing, the file has an identity only once it is
// made). On failure returns the exit status, having said why.
std::optional<int> Open(const Options& options, Opened& opened) {
  if (options.filesFrom) {
    tvl::SystemCode code = 0;
    opened.list = tvl::OpenInputStream(*options.filesFrom, code);
    if (opened.list == nullptr) return OpenFailed(*options.filesFrom, tvl::StreamOpenFailedText(code), code);
  }
  if (!options.outputFile) opened.standardOutput = tvl::OpenStandardStream(tvl::StandardStream::Output);
  std::vector<Role> inputs = Inputs(options, opened);
  if (SameFileTwice(Outputs(options, opened), inputs)) return ExitWrongCall;
  for (const auto& [name, prepared] : {std::pair{&options.statusFile, &opened.status},
                                       std::pair{&options.outputFile, &opened.rows}}) {
    if (!*name) continue;
    tvl::SystemCode code = 0;
    *prepared = tvl::PrepareOutputFile(**name, code);
    if (*prepared == nullptr) return OpenFailed(**name, OutputFailedText(code), code);
    if ((*prepared)->Created()) inputs = Inputs(options, opened);  // a log may be a link to it
    if (SameFileTwice(Outputs(options, opened), inputs)) return ExitWrongCall;
  }
  return std::nullopt;
}

// Empties the prepared outputs and makes them the call's: those that the call made first (emptying
// them loses nothing), then those that were there. An output that cannot be emptied ends the call:
// every file that the call made is removed again, and it says so. Never throws: nothing comes
// between emptying one output and the next.
bool Take(const Options& options, Opened& opened, std::optional<tvl::LineOutput>& status,
          std::unique_ptr<tvl::OutputStream>& rows) {
  std::unique_ptr<tvl::OutputStream> taken[2];
  const std::pair<tvl::PreparedOutput*, const std::string*> outputs[2] = {
      {opened.status.get(), options.statusFile ? &*options.statusFile : nullptr},
      {opened.rows.get(), options.outputFile ? &*options.outputFile : nullptr}};
  for (const bool created : {true, false}) {
    for (std::size_t k = 0; k < 2; ++k) {
      tvl::PreparedOutput* const prepared = outputs[k].first;
      if (prepared == nullptr || prepared->Created() != created) continue;
      tvl::SystemCode code = 0;
      taken[k] = prepared->Take(code);
      if (taken[k] != nullptr) continue;
      const std::string why = OutputFailedText(code);
      Diagnostic({*outputs[k].second, ": ", why.empty() ? CannotMakeText : std::string_view(why)});
      for (std::size_t j = 0; j < 2; ++j) {
        taken[j].reset();  // closed before it is removed (Windows removes no open file)
        if (outputs[j].first != nullptr && outputs[j].first->RemoveIfCreated()) {
          Diagnostic({*outputs[j].second, ": ", CreatedFileRemovedText});
        }
      }
      return false;
    }
  }
  if (taken[0]) status.emplace(std::move(taken[0]));
  rows = taken[1] ? std::move(taken[1]) : std::move(opened.standardOutput);
  return true;
}

// Converts every file the call names into the opened outputs; the exit status. The list's first
// name is read before any output is emptied: a call that fails before then leaves every output as
// it was.
int Convert(const Options& options, tvl::ConversionSettings settings, Opened& opened) {
  // With more than one name, or a list (which is read as it goes: how many names it holds is not
  // known before the rows begin), rows name their file by default.
  settings.withFileColumn = options.withFileName.value_or(options.files.size() > 1 || options.filesFrom.has_value());
  for (const Role& output : Outputs(options, opened)) {
    if (output.identity) settings.outputs.push_back(*output.identity);
  }
  unsigned jobs = options.jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.jobs;
  if (!options.filesFrom) jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, options.files.size()));

  tvl::NameSource names(options.files, std::move(opened.list), options.nullSeparated);
  // A list that cannot give its first name fails before anything is written.
  names.ReadAhead();
  if (names.Failed()) {
    Diagnostic({*options.filesFrom, ": ", names.Failure().empty() ? tvl::OutOfMemoryText : names.Failure()});
    return ExitIncomplete;
  }
  std::optional<tvl::LineOutput> status;
  std::unique_ptr<tvl::OutputStream> rowStream;
  if (!Take(options, opened, status, rowStream)) return ExitIncomplete;
  tvl::LineOutput output(std::move(rowStream));
  Delivery delivery{output, status ? &*status : nullptr, options.firstFileIndex};
  output.Write(tvl::HeaderLine(settings.format, settings.withFileColumn));

  // Each job has a store of its own; as many as memory allows.
  std::vector<std::unique_ptr<tvl::Converter>> converters;
  std::atomic<std::size_t> turn{0};
  try {
    converters.reserve(jobs);
    for (unsigned k = 0; k < jobs; ++k) {
      converters.push_back(std::make_unique<tvl::Converter>(settings, output, jobs == 1 ? nullptr : &turn));
    }
  } catch (const std::bad_alloc&) {
  }
  bool converted = false;
  if (converters.size() > 1 && !output.Failed()) {
    // Several jobs: the file next in order streams; the rows its converter kept go out here.
    try {
      tvl::ConvertInOrder(names, converters, turn, [&delivery](std::size_t index, const std::string& name,
                                                               tvl::Converted& result) {
        return delivery.Deliver(index, name, result);
      });
      converted = true;
    } catch (const std::bad_alloc&) {  // no memory to set the jobs up: one job does the work
    }
  }
  if (!converted && !output.Failed()) {
    // One job: rows stream out as they are made. A file for which no converter can be made (no
    // memory for its store) is out of memory; the next one tries again.
    std::string name;
    for (std::size_t index = 0; names.Next(name); ++index) {
      if (converters.empty()) {
        try {
          converters.push_back(std::make_unique<tvl::Converter>(settings, output));
        } catch (const std::bad_alloc&) {
        }
      }
      turn.store(index);
      const tvl::Converted result =
          converters.empty() ? tvl::WithoutConverter() : converters.front()->Convert(name, index);
      if (!delivery.Deliver(index, name, result)) break;
    }
  }
  if (output.Failed()) OutputFailed(RowsOutputName, output.Error());
  if (names.Failed()) {
    Diagnostic({*options.filesFrom, ": ", names.Failure().empty() ? tvl::OutOfMemoryText : names.Failure()});
    delivery.incomplete = true;
  }
  return delivery.ExitStatus();
}


int Run(int argc, char** argv) {
  const Call call = tvl::dump::ParseArguments(tvl::ProgramArguments(argc, argv));
  switch (call.action) {
    case Call::Action::ShowHelp: return Print(tvl::dump::HelpText());
    case Call::Action::ShowVersion: return Print("tvldump " TVL_VERSION "\n");
    case Call::Action::WrongCall: return WrongCall(call.problem);
    case Call::Action::Convert: break;
  }
  const Options& options = call.options;
  std::string problem;
  const std::optional<tvl::TextPolicy> text =
      tvl::ChooseTextPolicy({options.codePage, options.timeSeparator}, &problem);
  if (!text) return WrongCall(problem);
  tvl::ConversionSettings settings;
  settings.format = options.format;
  settings.entryPage = text->entries;
  settings.timeSeparator = text->timeSeparator;
  settings.firstFileIndex = options.firstFileIndex;
  Opened opened;
  if (const std::optional<int> failed = Open(options, opened)) return *failed;
  return Convert(options, settings, opened);
}

}  // namespace

int main(int argc, char** argv) {
  if (!tvl::PrepareStandardStreams()) return ExitIncomplete;  // nowhere safe to write to
  std::optional<tvl::LineOutput> errorOutput;
  try {
    errorOutput.emplace(tvl::OpenStandardStream(tvl::StandardStream::Error));
    errors = &*errorOutput;
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no file's conversion could go on (the arguments, the settings, the
    // list's buffer): the output is incomplete.
    Diagnostic({tvl::OutOfMemoryText});
    if (errors == nullptr) {
      // The line made in place: there was no memory for the error output itself.
      char line[64] = {};
      const std::size_t prefix = Prefix.copy(line, sizeof line);
      tvl::OutOfMemoryText.copy(line + prefix, sizeof line - prefix - 2);
      const std::size_t length = prefix + tvl::OutOfMemoryText.size();
      line[length] = '\n';
      try {
        (void)tvl::WriteStandardStream(tvl::StandardStream::Error, std::string_view(line, length + 1));
      } catch (...) {  // a console that cannot be given the text
      }
    }
  } catch (const std::system_error& e) {  // the system refused a lock or a wait
    Diagnostic({"Systemfehler: ", e.what()});
  }
  return ExitIncomplete;
}
