#include "view/job_geometry.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

// Blocks of these many records and (at least) points: a job that grows is
// never copied whole to a larger place, and a block never moves.
constexpr std::size_t kBlockRecords = 1 << 16;
constexpr std::size_t kBlockPoints = 1 << 18;

// A record's block number keeps the feature's kind in its top bits.
constexpr int kKindShift = 29;
constexpr std::uint32_t kBlockBits = (std::uint32_t{1} << kKindShift) - 1;

bool IsSymbol(FeatureKind kind) { return kind == FeatureKind::kWellSymbol || kind == FeatureKind::kPointMarker; }

}  // namespace

struct JobGeometry::Snapshot::Record {
  std::uint32_t kind_and_block;
  std::uint32_t begin;
  std::uint32_t count_or_symbol;  // a symbol's number, for its one point
};

struct JobGeometry::Generation {
  std::vector<std::unique_ptr<Snapshot::Record[]>> records;
  std::size_t size = 0;
  std::vector<std::unique_ptr<MapPoint[]>> points;
  std::size_t last_capacity = 0;  // of the last block of points
  std::size_t last_used = 0;
  std::shared_ptr<const std::vector<Symbol>> symbols = std::make_shared<const std::vector<Symbol>>();
};

JobGeometry::Feature JobGeometry::Snapshot::operator[](std::size_t index) const {
  const Record& record = records_[index / kBlockRecords][index % kBlockRecords];
  const auto kind = static_cast<FeatureKind>(record.kind_and_block >> kKindShift);
  const MapPoint* block = points_[record.kind_and_block & kBlockBits];
  if (IsSymbol(kind)) return {kind, {block + record.begin, 1}, record.count_or_symbol};
  return {kind, {block + record.begin, record.count_or_symbol}, 0};
}

JobGeometry::JobGeometry() : generation_(std::make_shared<Generation>()) {}

JobGeometry::Added JobGeometry::Add(const JobFeature& feature) {
  Added added;
  std::visit(
      [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          const MapPoint ends[] = {record.first, record.second};
          Keep(FeatureKind::kLine, ends, 0);
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          Keep(FeatureKind::kContour, record.points, 0);
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          Keep(FeatureKind::kPenPath, record, 0);
        } else if constexpr (std::is_same_v<Record, WellSymbolRecord>) {
          added = SymbolOf(FeatureKind::kWellSymbol, record.kind, record.size);
          Keep(FeatureKind::kWellSymbol, {&record.at, 1}, added.symbol);
        } else if constexpr (std::is_same_v<Record, PointMarkerRecord>) {
          added = SymbolOf(FeatureKind::kPointMarker, record.kind, record.size);
          Keep(FeatureKind::kPointMarker, {&record.at, 1}, added.symbol);
        } else {
          static_assert(std::is_same_v<Record, SymbolDefinition>);
          // The well symbols it draws from now on are drawn anew.
          std::erase_if(symbol_numbers_, [&](const auto& kept) {
            const auto& [kind, code, size] = kept.first;
            return kind == FeatureKind::kWellSymbol && SymbolCatalogue::DefinitionName(code, size) == record.name;
          });
        }
      },
      feature);
  return added;
}

JobGeometry::Added JobGeometry::SymbolOf(FeatureKind kind, const std::string& code, const std::string& size) {
  const auto [kept, is_new] = symbol_numbers_.try_emplace({kind, code, size}, 0);
  if (!is_new) return {kept->second, false};
  const std::lock_guard lock(mutex_);
  auto symbols = std::make_shared<std::vector<Symbol>>(*generation_->symbols);
  symbols->push_back({kind, code, size});
  generation_->symbols = std::move(symbols);
  kept->second = static_cast<std::uint32_t>(generation_->symbols->size());
  return {kept->second, true};
}

void JobGeometry::Keep(FeatureKind kind, std::span<const MapPoint> points, std::uint32_t symbol) {
  const std::lock_guard lock(mutex_);
  Generation& kept = *generation_;
  if (kept.points.empty() || kept.last_capacity - kept.last_used < points.size()) {
    kept.last_capacity = std::max(kBlockPoints, points.size());
    kept.points.push_back(std::make_unique_for_overwrite<MapPoint[]>(kept.last_capacity));
    kept.last_used = 0;
  }
  if (kept.size % kBlockRecords == 0) kept.records.push_back(std::make_unique_for_overwrite<Snapshot::Record[]>(kBlockRecords));
  std::copy(points.begin(), points.end(), kept.points.back().get() + kept.last_used);
  kept.records.back()[kept.size % kBlockRecords] = {
      static_cast<std::uint32_t>(kind) << kKindShift | static_cast<std::uint32_t>(kept.points.size() - 1),
      static_cast<std::uint32_t>(kept.last_used),
      symbol != 0 ? symbol : static_cast<std::uint32_t>(points.size())};
  kept.last_used += points.size();
  ++kept.size;
}

void JobGeometry::StartOver() {
  symbol_numbers_.clear();
  const std::lock_guard lock(mutex_);
  generation_ = std::make_shared<Generation>();
  ++start_;
}

JobGeometry::Snapshot JobGeometry::Now() const {
  const std::lock_guard lock(mutex_);
  Snapshot now;
  now.owner_ = generation_;
  now.records_.reserve(generation_->records.size());
  for (const auto& block : generation_->records) now.records_.push_back(block.get());
  now.points_.reserve(generation_->points.size());
  for (const auto& block : generation_->points) now.points_.push_back(block.get());
  now.symbols_ = generation_->symbols;
  now.size_ = generation_->size;
  now.start_ = start_;
  return now;
}

}  // namespace carvelin
