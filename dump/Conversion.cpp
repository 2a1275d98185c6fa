#include "Conversion.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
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
    // As in a freshly started viewer: a name that loads nothing shows no rows.
    std::memset(&header_, 0, sizeof header_);
    // Shared reading: tvldump runs never refuse each other, while a viewer reading the file
    // refuses them and they refuse the viewer.
    const LoadOutcome outcome = ReadLogFile(file, header_, table_.get(), FileSharing::ReadShared);
    result.load = outcome.status;
    if (!outcome.ok()) result.problems.push_back(outcome.reason);
    const int count = ClampEntryCount(header_.EntryCount);
    for (int i = 0; i < count && !writer_.Failed(); ++i) {
      const TLogEntry& entry = table_[static_cast<std::size_t>(i)];
      try {
        DescribeEntry(entry, settings_.timeSeparator, texts_);
      } catch (const EFileDateError& e) {
        result.badDate = true;
        result.problems.push_back("Eintrag " + std::to_string(i) + ": " + e.what());
        break;
      }
      writer_.Row(file, i, entry, texts_);
      ++result.entries;
    }
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;
    result.problems.emplace_back("Zu wenig Arbeitsspeicher");
  }
  if (turn_ == nullptr) {
    writer_.Flush();
  } else {
    result.rows = writer_.TakeRows();
  }
  return result;
}

std::vector<std::string> Converted::Messages() const {
  if (problems.empty() && outOfMemory) return {"Zu wenig Arbeitsspeicher"};
  return problems;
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

std::string StatusRecord(const std::string& file, const Converted& result) {
  // The load's own failure comes first; a date or memory failure after a good load tells the rest.
  StatusName name = NameOf(result.load);
  if (result.load == LoadStatus::Loaded) {
    if (result.outOfMemory) {
      name = {"out-of-memory", "out-of-memory"};
    } else if (result.badDate) {
      name = {"damaged", "unconvertible-date"};
    }
  }
  std::string line = "{\"file\":\"";
  AppendJsonEscapedUtf8(file, line);
  line += "\",\"status\":\"";
  line += name.status;
  line += "\",\"code\":\"";
  line += name.code;
  line += "\",\"entries\":";
  line += std::to_string(result.entries);
  line += ",\"complete\":";
  line += result.Complete() ? "true" : "false";
  line += ",\"reason\":";
  if (result.Complete()) {
    line += "null";
  } else {
    std::string reason;
    for (const std::string& problem : result.Messages()) {
      if (!reason.empty()) reason += "; ";
      reason += problem;
    }
    line += '"';
    AppendJsonEscapedUtf8(reason, line);
    line += '"';
  }
  line += "}\n";
  return line;
}

namespace {

// The files being converted and the results waiting to be delivered. At most as many results as
// there are slots wait, so a slow reader of the output holds memory for a few files only.
class OrderedWork {
 public:
  OrderedWork(std::size_t files, std::size_t window, std::atomic<std::size_t>& turn)
      : files_(files), turn_(turn), slots_(window) {}

  // The next file for a thread to convert, or nothing when there is none or work has stopped.
  std::optional<std::size_t> Take() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || next_ >= files_ || next_ - turn_.load() < slots_.size(); });
    if (stopped_ || next_ >= files_) return std::nullopt;
    return next_++;
  }

  void Done(std::size_t index, Converted result) {
    {
      std::lock_guard lock(mutex_);
      slots_[index % slots_.size()] = std::move(result);
    }
    ready_.notify_all();
  }

  // The result of file index, once a thread has made it.
  Converted Wait(std::size_t index) {
    std::unique_lock lock(mutex_);
    std::optional<Converted>& slot = slots_[index % slots_.size()];
    ready_.wait(lock, [&] { return slot.has_value(); });
    Converted result = std::move(*slot);
    slot.reset();
    return result;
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
    if (spare_.size() < slots_.size()) spare_.push_back(std::move(buffer));
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;   // a slot became free, or work stopped
  std::condition_variable ready_;  // a result arrived
  const std::size_t files_;
  std::size_t next_ = 0;
  std::atomic<std::size_t>& turn_;  // how many files are delivered
  bool stopped_ = false;
  std::vector<std::optional<Converted>> slots_;
  std::vector<std::string> spare_;
};

}  // namespace

void ConvertInOrder(const std::vector<std::string>& files,
                    std::vector<std::unique_ptr<Converter>>& converters, std::atomic<std::size_t>& turn,
                    const std::function<bool(std::size_t index, Converted&)>& deliver) {
  turn.store(0);
  OrderedWork work(files.size(), 4 * converters.size(), turn);
  std::vector<std::thread> threads;
  threads.reserve(converters.size());
  for (const std::unique_ptr<Converter>& converter : converters) {
    threads.emplace_back([&work, &files, c = converter.get()] {
      while (const std::optional<std::size_t> index = work.Take()) {
        Converted result;
        try {
          c->Writer().Reuse(work.Spare());
          result = c->Convert(files[*index], *index);
        } catch (...) {  // Convert throws nothing but what an allocation beside it may throw
          result = Converted{};
          result.outOfMemory = true;
        }
        work.Done(*index, std::move(result));
      }
    });
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    Converted result = work.Wait(i);
    if (!deliver(i, result)) break;
    work.Delivered(i);
    work.GiveBack(std::move(result.rows));
  }
  work.Stop();
  for (std::thread& t : threads) t.join();
}

}  // namespace tvl
