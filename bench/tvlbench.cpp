// Benchmarks of opening a log, each stage against the floor: reading the file and inflating it.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Application.h"
#include "BenchLogs.h"
#include "FirstPaintProbe.h"
#include "InflateFloor.h"
#include "LogView.h"
#include "tvl/TextPolicy.h"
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

// The viewer's rebuild of the list from a loaded store, with the one redraw that ends it.
void FillList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::TFormLog& form = Form();
  tvl::LoadLogIntoStore(LogFile(n));
  for (auto _ : state) tvl::TFormLogInternals::Fill(form);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

// One synchronous repaint of the list as it stands, without a rebuild: the fixed cost of drawing
// a screenful of rows, which FillList includes.
void Repaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::TFormLog& form = Form();
  tvl::LoadLogIntoStore(LogFile(n));
  tvl::TFormLogInternals::Fill(form);
  for (auto _ : state) form.List->viewport()->repaint();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

// What the user waits for after pressing Enter in the dialog: load, rebuild and its redraw.
void OpenToPaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tvl::TFormLog& form = Form();
  const QString path = QString::fromStdString(LogFile(n));
  for (auto _ : state) tvl::TFormLogInternals::Open(form, path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentSize(n)));
}

// ---- The list against what a Qt developer would use, and against Qt's floor --------------------
// The same rows (the bench log's texts, already decoded), the same font and the same size as the
// viewer's list; each measures a fill (or reset) of all rows and the first paint that follows.

using Row = std::array<QString, 3>;

const std::vector<Row>& Rows(int n) {
  Form();  // the log store is the window's
  static std::map<int, std::vector<Row>> rows;
  auto& r = rows[n];
  if (r.empty() && n > 0) {
    tvl::LoadLogIntoStore(LogFile(n));
    tvl::EntryTexts t;
    for (int i = 0; i < tvl::ShownEntryCount(); ++i) {
      tvl::DescribeEntry(tvl::LogEntries[static_cast<std::size_t>(i)], ':', t);
      r.push_back({QString::fromStdU16String(tvl::CodePage::Windows1252().ToUtf16(t.ActionText)),
                   QString::fromStdU16String(tvl::CodePage::Windows1252().ToUtf16(t.DataText1)),
                   QString::fromStdU16String(tvl::CodePage::Windows1252().ToUtf16(t.DataText2))});
    }
  }
  return r;
}

// A view set up like the viewer's list: its font, its size, shown.
template <typename View>
std::unique_ptr<View> ShownLike(std::unique_ptr<View> view) {
  view->setFont(Form().List->font());
  view->resize(Form().List->size());
  view->show();
  QApplication::processEvents();
  return view;
}

// The least a model can do: prepared strings, handed out as they are.
class PreparedModel : public QAbstractTableModel {
 public:
  void Reset(const std::vector<Row>* rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || rows_ == nullptr ? 0 : static_cast<int>(rows_->size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return (*rows_)[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }

 private:
  const std::vector<Row>* rows_ = nullptr;
};

// Qt's floor: a bare view over PreparedModel, reset to rows, and its first paint.
void FloorFill(PreparedModel& model, QAbstractItemView& view, const std::vector<Row>& rows) {
  model.Reset(nullptr);
  model.Reset(&rows);
  view.viewport()->repaint();
}

template <typename View>
void QtFloor(benchmark::State& state) {
  const std::vector<Row>& rows = Rows(static_cast<int>(state.range(0)));
  PreparedModel model;
  auto view = ShownLike(std::make_unique<View>());
  view->setModel(&model);
  if constexpr (std::is_same_v<View, QTreeView>) view->setUniformRowHeights(true);
  for (auto _ : state) FloorFill(model, *view, rows);
}

void FloorTableView(benchmark::State& state) { QtFloor<QTableView>(state); }
void FloorTreeView(benchmark::State& state) { QtFloor<QTreeView>(state); }

// The stock ways: one item per cell.
void StockTableWidget(benchmark::State& state) {
  const std::vector<Row>& rows = Rows(static_cast<int>(state.range(0)));
  auto view = ShownLike(std::make_unique<QTableWidget>(0, 3));
  for (auto _ : state) {
    view->setRowCount(0);
    view->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      for (int c = 0; c < 3; ++c) {
        view->setItem(r, c,
                      new QTableWidgetItem(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
      }
    }
    view->viewport()->repaint();
  }
}

// A QTreeWidget filled anew with rows, one item per row, and its first paint.
void FillStockTree(QTreeWidget& view, const std::vector<Row>& rows) {
  view.clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& row : rows) items.append(new QTreeWidgetItem(QStringList{row[0], row[1], row[2]}));
  view.addTopLevelItems(items);
  view.viewport()->repaint();
}

void StockTreeWidget(benchmark::State& state) {
  const std::vector<Row>& rows = Rows(static_cast<int>(state.range(0)));
  auto view = ShownLike(std::make_unique<QTreeWidget>());
  view->setColumnCount(3);
  view->setUniformRowHeights(true);
  for (auto _ : state) FillStockTree(*view, rows);
}

void StockItemModel(benchmark::State& state) {
  const std::vector<Row>& rows = Rows(static_cast<int>(state.range(0)));
  QStandardItemModel model(0, 3);
  auto view = ShownLike(std::make_unique<QTableView>());
  view->setModel(&model);
  for (auto _ : state) {
    model.setRowCount(0);
    for (const Row& row : rows) {
      model.appendRow({new QStandardItem(row[0]), new QStandardItem(row[1]), new QStandardItem(row[2])});
    }
    view->viewport()->repaint();
  }
}

// ---- Paired figures -----------------------------------------------------------------------------
// A shared machine changes speed from one second to the next. Figures meant to be compared are
// taken one right after the other in every iteration, each a median of its own, together with the
// median of their per-iteration ratios: what holds still is the ratio.

double Micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double Timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return Micros(std::chrono::steady_clock::now() - start);
}

// Shows window alone: with more windows shown, the offscreen platform makes every scroll of a
// view cost more, whatever the view (a cost a user with one window never meets).
void Alone(QWidget* window, std::initializer_list<QWidget*> all) {
  for (QWidget* w : all) {
    if (w != window) w->hide();
  }
  window->show();
  QApplication::processEvents();
}

// FillList with its redraw against Qt's floors and the stock ways, all over the same 4096 rows.
// The state is the one a user meets opening a log after another: the memory of the last rebuild
// is the process's still (the first rebuild of a process also faults its memory in; see
// OpenToPaint's first iteration).
void ListAgainstFloors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Row>& rows = Rows(n);
  tvl::TFormLog& form = Form();
  tvl::LoadLogIntoStore(LogFile(n));
  PreparedModel treeModel, tableModel;
  auto tree = ShownLike(std::make_unique<QTreeView>());
  tree->setUniformRowHeights(true);
  tree->setModel(&treeModel);
  auto table = ShownLike(std::make_unique<QTableView>());
  table->setModel(&tableModel);
  auto stockTree = ShownLike(std::make_unique<QTreeWidget>());
  stockTree->setColumnCount(3);
  stockTree->setUniformRowHeights(true);
  std::map<std::string, std::vector<double>> times;
  const std::initializer_list<QWidget*> windows = {&form, tree.get(), table.get(), stockTree.get()};
  for (auto _ : state) {
    Alone(&form, windows);
    times["FillList"].push_back(Timed([&] { tvl::TFormLogInternals::Fill(form); }));
    Alone(tree.get(), windows);
    times["FloorTreeView"].push_back(Timed([&] { FloorFill(treeModel, *tree, rows); }));
    Alone(table.get(), windows);
    times["FloorTableView"].push_back(Timed([&] { FloorFill(tableModel, *table, rows); }));
    Alone(stockTree.get(), windows);
    times["StockTreeWidget"].push_back(Timed([&] { FillStockTree(*stockTree, rows); }));
  }
  std::vector<double> toFloor, toStock;
  const auto& fill = times["FillList"];
  for (std::size_t i = 0; i < fill.size(); ++i) {
    toFloor.push_back(fill[i] / times["FloorTreeView"][i]);
    toStock.push_back(fill[i] / times["StockTreeWidget"][i]);
  }
  for (const auto& [name, t] : times) state.counters[name + "_us"] = Median(t);
  state.counters["FillList_to_FloorTreeView"] = Median(toFloor);
  state.counters["FillList_to_StockTreeWidget"] = Median(toStock);
  Alone(&form, windows);
}

// Scrolling a page down at a time through all rows, each page painted: the viewer's list against a
// bare QTreeView over the same prepared strings; the time of one page's paint.
void ScrollAgainstFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Row>& rows = Rows(n);
  tvl::TFormLog& form = Form();
  tvl::LoadLogIntoStore(LogFile(n));
  tvl::TFormLogInternals::Fill(form);
  PreparedModel model;
  auto bare = ShownLike(std::make_unique<QTreeView>());
  bare->setUniformRowHeights(true);
  bare->setModel(&model);
  model.Reset(&rows);
  bare->header()->resizeSection(0, form.List->header()->sectionSize(0));
  bare->header()->resizeSection(1, form.List->header()->sectionSize(1));
  bare->header()->resizeSection(2, form.List->header()->sectionSize(2));
  const auto pass = [](QAbstractItemView& view) {
    QScrollBar* bar = view.verticalScrollBar();
    int pages = 0;
    for (int value = 0;; value += bar->pageStep()) {
      bar->setValue(std::min(value, bar->maximum()));
      view.viewport()->repaint();
      ++pages;
      if (value >= bar->maximum()) break;
    }
    return pages;
  };
  std::vector<double> list, floor, ratio;
  int pages = 1;
  const std::initializer_list<QWidget*> windows = {&form, bare.get()};
  for (auto _ : state) {
    Alone(&form, windows);
    const double l = Timed([&] { pages = pass(*form.List); });
    Alone(bare.get(), windows);
    const double f = Timed([&] { pass(*bare); });
    list.push_back(l / pages);
    floor.push_back(f / pages);
    ratio.push_back(l / f);
  }
  state.counters["pages"] = pages;
  state.counters["ListPage_us"] = Median(list);
  state.counters["FloorTreeViewPage_us"] = Median(floor);
  state.counters["List_to_FloorTreeView"] = Median(ratio);
  Alone(&form, windows);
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

void ListSizes(benchmark::internal::Benchmark* b) {
  b->Arg(4096);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(FloorTableView)->Apply(ListSizes);
BENCHMARK(FloorTreeView)->Apply(ListSizes);
BENCHMARK(StockTableWidget)->Apply(ListSizes);
BENCHMARK(StockTreeWidget)->Apply(ListSizes);
BENCHMARK(StockItemModel)->Apply(ListSizes);
BENCHMARK(ListAgainstFloors)->Arg(4096)->Unit(benchmark::kMicrosecond)->Iterations(60);
BENCHMARK(ScrollAgainstFloor)->Arg(4096)->Unit(benchmark::kMicrosecond)->Iterations(10);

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
