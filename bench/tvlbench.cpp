// Benchmarks of opening a log, each stage against the floor: reading the file and inflating it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <memory>
#include <vector>

#include "Application.h"
#include "BenchLogs.h"
#include "FirstPaintProbe.h"
#include "InflateFloor.h"
#include "LogView.h"
#include "tvl/EntryPresentation.h"
#include "tvl/LogReader.h"

namespace {

using tvl::bench::LogFile;

std::size_t ContentSize(int n) {
  return sizeof(tvl::TLogHeader) + static_cast<std::size_t>(n) * sizeof(tvl::TLogEntry);
}

// The floor: the whole file into memory, then one zlib inflate into one buffer.
void RawInflate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = LogFile(n);
  std::vector<unsigned char> out(ContentSize(n));
  for (auto _ : state) {
    std::vector<unsigned char> in = tvl::bench::ReadWhole(path);
    if (!tvl::bench::InflateWhole(in, out)) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void LoadLog(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = LogFile(n);
  tvl::InitLogStore();
  for (auto _ : state) {
    const tvl::LoadOutcome out = tvl::LoadLogIntoStore(path);
    if (!out.ok()) state.SkipWithError(out.reason.c_str());
    benchmark::DoNotOptimize(tvl::LogEntries.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

void DescribeAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::InitLogStore();
  tvl::LoadLogIntoStore(LogFile(n));
  tvl::EntryTexts texts;  // reused, as the viewer and tvldump do
  for (auto _ : state) {
    const int count = tvl::ShownEntryCount();
    for (int i = 0; i < count; ++i) {
      tvl::DescribeEntry(tvl::LogEntries[static_cast<std::size_t>(i)], ':', texts);
      benchmark::DoNotOptimize(texts);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

// The window the list benchmarks draw in; made on first use, destroyed before the application.
std::unique_ptr<tvl::TFormLog> form;

tvl::TFormLog& Form() {
  if (!form) {
    form = std::make_unique<tvl::TFormLog>();
    form->show();
    QApplication::processEvents();
  }
  return *form;
}

// The viewer's rebuild of the list from a loaded store, with one synchronous repaint.
void FillList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::TFormLog& form = Form();
  tvl::LoadLogIntoStore(LogFile(n));
  for (auto _ : state) {
    tvl::FormLogAccess::Fill(form);
    form.List->viewport()->repaint();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

// One synchronous repaint of the list as it stands, without a rebuild: the fixed cost of drawing
// a screenful of rows, which FillList includes.
void Repaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::TFormLog& form = Form();
  tvl::LoadLogIntoStore(LogFile(n));
  tvl::FormLogAccess::Fill(form);
  for (auto _ : state) form.List->viewport()->repaint();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

// What the user waits for after pressing Enter in the dialog: load, rebuild, repaint.
void OpenToPaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::TFormLog& form = Form();
  const QString path = QString::fromStdString(LogFile(n));
  for (auto _ : state) {
    tvl::FormLogAccess::Open(form, path);
    form.List->viewport()->repaint();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {0, 1, 512, 4096}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(RawInflate)->Apply(Sizes);
BENCHMARK(LoadLog)->Apply(Sizes);
BENCHMARK(DescribeAll)->Apply(Sizes);
BENCHMARK(FillList)->Apply(Sizes);
BENCHMARK(Repaint)->Apply(Sizes);
BENCHMARK(OpenToPaint)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tvl::TApplication app(argc, argv);
  app.SetTitle(tvl::ApplicationTitle);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  form.reset();
  return 0;
}
