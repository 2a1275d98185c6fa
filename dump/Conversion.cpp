#include "Conversion.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "tvl/LogReader.h"

namespace tvl {

Converter::Converter(const ConversionSettings& settings, LineOutput& out,
                     const std::atomic<std::size_t>* turn)
    : settings_(settings),
      table_(NewEntryTable()),
      turn_(turn),
      writer_(settings.format, settings.withFileColumn, *settings.entryPage, &out,
              [this] { return turn_ == nullptr || turn_->load(std::memory_order_acquire) == index_; }) {}

Converted Converter::Convert(const std::string& file, std::size_t index) {
  index_ = index;
  Converted result;
  try {
    // A log that is one of the call's outputs (named in a list, which is read after the outputs
    // were emptied) is not read: its bytes are rows of this call, and reading them while they are
    // written would never end.
    if (!settings_.outputs.empty()) {
      const std::optional<FileIdentity> identity = IdentifyFile(file);
      const auto& outputs = settings_.outputs;
      if (identity && std::find(outputs.begin(), outputs.end(), *identity) != outputs.end()) {
        result.isOutput = true;
        return result;
      }
    }
    // As in a freshly started viewer: a name that loads nothing shows no rows.
    std::memset(&header_, 0, sizeof header_);
    // Shared reading: tvldump runs never refuse each other, while a viewer reading the file
    // refuses them and they refuse the viewer.
    LoadOutcome outcome = ReadLogFile(file, header_, table_.get(), FileSharing::ReadShared);
    result.load = outcome.status;
    result.loadReason = std::move(outcome.reason);
    // The rows the viewer lists; but where memory ran out in the load, the rows stop where it did:
    // the entries behind are not the file's, nor its damage.
    int count = ClampEntryCount(header_.EntryCount);
    result.entriesRead = std::min(count, outcome.EntriesRead());
    if (result.MemoryRanOutInLoad()) count = result.entriesRead;
    for (int i = 0; i < count && !writer_.Failed(); ++i) {
      const TLogEntry& entry = table_[static_cast<std::size_t>(i)];
      try {
        DescribeEntry(entry, settings_.timeSeparator, texts_);
      } catch (const EFileDateError& e) {
        result.badDate.emplace(e);  // copies the message's shared text: no allocation
        result.badDateEntry = i;
        break;
      }
      writer_.Row(file, settings_.firstFileIndex + index, i, entry, texts_, i < result.entriesRead);
      ++result.entries;
    }
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;  // the rows made so far are whole, and stay
  }
  if (turn_ == nullptr) {
    writer_.Flush();
  } else {
    result.rows = writer_.TakeRows();
  }
  return result;
}

Converted WithoutConverter() {
  Converted result;
  result.outOfMemory = true;
  return result;
}

namespace {

struct StatusName {
  const char* status;
  const char* code;
};

StatusName NameOf(LoadStatus status) {
  switch (status) {
    case LoadStatus::Loaded: return {"read", "loaded"};
    case LoadStatus::EmptyName: return {"missing", "empty-name"};
    case LoadStatus::NoSuchFile: return {"missing", "no-such-file"};
    case LoadStatus::AccessDenied: return {"unreadable", "access-denied"};
    case LoadStatus::NotRegularFile: return {"unreadable", "not-regular-file"};
    case LoadStatus::NoStore: return {"out-of-memory", "no-store"};
    case LoadStatus::OpenFailed: return {"unreadable", "open-failed"};
    case LoadStatus::InUse: return {"unreadable", "in-use"};
    case LoadStatus::OutOfMemory: return {"out-of-memory", "out-of-memory"};
    case LoadStatus::NotZlibStream: return {"damaged", "not-zlib-stream"};
    case LoadStatus::NeedsDictionary: return {"damaged", "needs-dictionary"};
    case LoadStatus::DamagedData: return {"damaged", "damaged-data"};
    case LoadStatus::ReadFailed: return {"unreadable", "read-failed"};
    case LoadStatus::FileEndsEarly: return {"damaged", "file-ends-early"};
    case LoadStatus::ContentEndsEarly: return {"damaged", "content-ends-early"};
    case LoadStatus::CountOutOfRange: return {"damaged", "count-out-of-range"};
  }
  return {"damaged", "unknown"};
}

}  // namespace

bool WriteStatusRecord(LineOutput& out, const std::string& file, std::uint64_t fileIndex, const Converted& result) {
  // Memory that ran out comes first (the rows are not all the file holds, whatever the file is
  // like), then the load's own failure; a date that cannot be shown after a good load tells the rest.
  StatusName name = NameOf(result.load);
  if (result.isOutput) {
    name = {"unreadable", "is-output"};
  } else if (result.outOfMemory && !result.MemoryRanOutInLoad()) {
    name = {"out-of-memory", "out-of-memory"};
  } else if (result.load == LoadStatus::Loaded && result.badDate) {
    name = {"damaged", "unconvertible-date"};
  }
  FixedLine line(out);
  char number[24];
  const auto appendNumber = [&](auto value) {
    line.append(number, static_cast<std::size_t>(std::to_chars(number, number + sizeof number, value).ptr - number));
  };
  line += "{\"file\":\"";
  AppendJsonEscapedUtf8(file, line);
  line += "\",\"fileIndex\":";
  appendNumber(fileIndex);
  line += ",\"status\":\"";
  line += name.status;
  line += "\",\"code\":\"";
  line += name.code;
  line += "\",\"entries\":";
  appendNumber(result.entries);
  line += ",\"entriesRead\":";
  appendNumber(result.entriesRead);
  line += ",\"complete\":";
  line += result.Complete() ? "true" : "false";
  line += ",\"reason\":";
  if (result.Complete()) {
    line += "null";
  } else {
    line += "\"";
    bool first = true;
    result.ForEachProblem([&](std::initializer_list<std::string_view> parts) {
      if (!first) line += "; ";
      first = false;
      for (const std::string_view part : parts) AppendJsonEscapedUtf8(part, line);
    });
    line += "\"";
  }
  line += "}\n";
  return line.Finish();
}

namespace {

constexpr std::size_t ListChunk = 1 << 16;
constexpr std::size_t MaxNameLength = 1 << 20;

}  // namespace

NameSource::NameSource(std::vector<std::string> named, std::unique_ptr<InputFile> list, bool nullSeparated)
    : list_(std::move(list)), end_(nullSeparated ? '\0' : '\n') {
  for (std::string& name : named) ahead_.push_back(std::move(name));
  if (list_ != nullptr) buffer_.reset(new char[ListChunk]);
  ended_ = list_ == nullptr;
}

void NameSource::Fail(std::string_view reason) noexcept {
  failed_ = ended_ = true;
  try {
    failure_.assign(reason);
  } catch (const std::bad_alloc&) {
    failure_.clear();
  }
}

bool NameSource::Next(std::string& name) {
  if (ahead_.empty()) {
    if (ended_) return false;
    try {
      return ReadName(name);
    } catch (const std::bad_alloc&) {
      Fail(OutOfMemoryText);  // a name longer than memory holds: the list cannot go on
      return false;
    }
  }
  name = std::move(ahead_.front());
  ahead_.pop_front();
  return true;
}

void NameSource::ReadAhead() {
  if (!ahead_.empty() || ended_) return;
  try {
    std::string name;
    if (ReadName(name)) ahead_.push_back(std::move(name));
  } catch (const std::bad_alloc&) {
    Fail(OutOfMemoryText);
  }
}

bool NameSource::ReadName(std::string& name) {
  name.clear();
  std::size_t consumed = 0;  // bytes of the list taken for this name, empty names before it included
  for (;;) {
    if (at_ == size_) {
      const std::ptrdiff_t got = list_->Read(buffer_.get(), ListChunk);
      if (got < 0) {
        const SystemCode code = list_->ReadErrorCode();
        Fail(SystemCodeIsOutOfMemory(code) ? std::string(OutOfMemoryText) : WithSystemWords("Lesen fehlgeschlagen", code));
        return false;
      }
      at_ = 0;
      size_ = static_cast<std::size_t>(got);
      if (got == 0) ended_ = true;
    }
    const char* begin = buffer_.get() + at_;
    const auto* stop = static_cast<const char*>(std::memchr(begin, end_, size_ - at_));
    const std::size_t length = stop != nullptr ? static_cast<std::size_t>(stop - begin) : size_ - at_;
    consumed += length + (stop != nullptr ? 1 : 0);
    if (consumed > MaxNameLength) {
      // A name longer than any file system takes (Windows' longest path is under 100 KiB in
      // UTF-8), or a megabyte of nothing but separators: not a list of names, and one that could
      // fill memory or be read for ever.
      Fail("1 MiB ohne Ende eines Namens: keine Liste von Dateinamen");
      return false;
    }
    name.append(begin, length);
    at_ += length;
    if (stop == nullptr && !ended_) continue;  // the name goes on in the next piece
    if (stop != nullptr) ++at_;
    if (!started_) {  // the first name: a byte-order mark before it is none of it
      started_ = true;
      if (name.compare(0, 3, "\xEF\xBB\xBF") == 0) name.erase(0, 3);
    }
    if (end_ == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) return true;
    if (ended_) return false;
  }
}

namespace {

// The files being converted and the results waiting to be delivered. At most as many results as
// there are slots wait, so a slow reader of the output holds memory for a few files only. The
// names are taken from the source as threads take files, under the same lock, so that the n-th
// name read is the file of index n.
class OrderedWork {
 public:
  OrderedWork(NameSource& names, std::size_t window, std::atomic<std::size_t>& turn)
      : names_(names), turn_(turn), slots_(window) {}

  struct Job {
    std::size_t index;
    const std::string* name;  // stays as it is until the file's result is delivered
  };

  // The next file for a thread to convert, or nothing when there is none or work has stopped.
  // One thread at a time reads the next name, while the others go on delivering: a list that is
  // slow to come holds back no file that is done.
  std::optional<Job> Take() {
    std::lock_guard taking(takeMutex_);
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return stopped_ || namesEnded_ || next_ - turn_.load() < slots_.size(); });
      if (stopped_ || namesEnded_) return std::nullopt;
    }
    std::string name;
    const bool got = names_.Next(name);
    std::unique_lock lock(mutex_);
    if (!got) {
      namesEnded_ = true;
      lock.unlock();
      ready_.notify_all();
      room_.notify_all();
      return std::nullopt;
    }
    // The slot is free: its last file was delivered, or there would be no room.
    Slot& slot = slots_[next_ % slots_.size()];
    slot.name.swap(name);
    return Job{next_++, &slot.name};
  }

  void Done(std::size_t index, Converted result) {
    {
      std::lock_guard lock(mutex_);
      slots_[index % slots_.size()].result = std::move(result);
    }
    ready_.notify_all();
  }

  // The name and result of file index once a thread has made it; false when the names ended
  // before index.
  bool Wait(std::size_t index, std::string& name, Converted& result) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    ready_.wait(lock, [&] { return slot.result.has_value() || (namesEnded_ && index >= next_); });
    if (!slot.result) return false;
    name.swap(slot.name);
    result = std::move(*slot.result);
    slot.result.reset();
    return true;
  }

  // The output of file index is complete: the next file's rows may go out.
  void Delivered(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      turn_.store(index + 1, std::memory_order_release);
    }
    room_.notify_all();
  }

  // A buffer that a delivered result gave back, to make the next rows in without growing a new
  // one; empty when there is none.
  std::string Spare() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  void GiveBack(std::string buffer) {
    buffer.clear();
    std::lock_guard lock(mutex_);
    if (spare_.size() < spare_.capacity()) spare_.push_back(std::move(buffer));
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

  // Room for one spare a slot; without it (no memory) buffers are not kept.
  void ReserveSpares() noexcept {
    try {
      spare_.reserve(slots_.size());
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  struct Slot {
    std::string name;
    std::optional<Converted> result;
  };
  std::mutex takeMutex_;  // held while a name is read, before mutex_
  std::mutex mutex_;
  std::condition_variable room_;   // a slot became free, or work stopped
  std::condition_variable ready_;  // a result arrived, or the names ended
  NameSource& names_;
  std::size_t next_ = 0;            // files taken
  bool namesEnded_ = false;
  std::atomic<std::size_t>& turn_;  // how many files are delivered
  bool stopped_ = false;
  std::vector<Slot> slots_;
  std::vector<std::string> spare_;  // room for one a slot, reserved at the start: giving back never allocates
};

// Ends the work and joins the threads that were started, on every path out of ConvertInOrder.
class Threads {
 public:
  explicit Threads(OrderedWork& work) : work_(work) {}
  ~Threads() {
    work_.Stop();
    for (std::thread& t : threads_) t.join();
  }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

  // Starts one; false when the system cannot (no thread or no memory for one left).
  template <typename Work>
  bool Start(Work&& work) {
    try {
      threads_.emplace_back(std::forward<Work>(work));
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  std::size_t Count() const { return threads_.size(); }
  void Reserve(std::size_t n) { threads_.reserve(n); }

 private:
  OrderedWork& work_;
  std::vector<std::thread> threads_;
};

// Converts one file on a worker thread; a failure beside the conversion (a buffer that cannot be
// had) is the file's want of memory.
Converted ConvertOne(Converter& converter, OrderedWork& work, const OrderedWork::Job& job) {
  try {
    converter.Writer().Reuse(work.Spare());
    return converter.Convert(*job.name, job.index);
  } catch (...) {
    return WithoutConverter();
  }
}

}  // namespace

void ConvertInOrder(NameSource& names, std::vector<std::unique_ptr<Converter>>& converters,
                    std::atomic<std::size_t>& turn,
                    const std::function<bool(std::size_t index, const std::string& name, Converted&)>& deliver) {
  turn.store(0);
  OrderedWork work(names, 4 * converters.size(), turn);
  work.ReserveSpares();
  Threads threads(work);
  threads.Reserve(converters.size());  // starting a thread then only fails for the thread itself
  for (const std::unique_ptr<Converter>& converter : converters) {
    // A thread that cannot be started means one job less.
    const bool started = threads.Start([&work, c = converter.get()] {
      while (const std::optional<OrderedWork::Job> job = work.Take()) work.Done(job->index, ConvertOne(*c, work, *job));
    });
    if (!started) break;
  }
  std::string name;
  Converted result;
  for (std::size_t i = 0;; ++i) {
    if (threads.Count() == 0) {
      // No thread at all: the calling thread converts, each file when its turn has come.
      const std::optional<OrderedWork::Job> job = work.Take();
      if (!job) break;
      work.Done(job->index, ConvertOne(*converters.front(), work, *job));
    }
    if (!work.Wait(i, name, result)) break;
    if (!deliver(i, name, result)) break;
    work.Delivered(i);
    work.GiveBack(std::move(result.rows));
  }
}

}  // namespace tvl
