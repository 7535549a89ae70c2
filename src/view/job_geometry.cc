/*
 * Packs a job's features into append-only blocks that one thread fills while others read. Add
 * picks the points out of each record type, has SymbolOf number what is drawn as a symbol, and has
 * Keep write the points and one packed record. Now copies the block pointers and counts under the
 * mutex; a Snapshot then reads without it, since later adds write only past the counts it holds.
 * It also shares ownership of the Generation, so its pointers outlive a StartOver, which merely
 * swaps in an empty one.
 */
#include "view/job_geometry.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

// Blocks of these many records and (at least) points: a job that grows is
// never copied whole to a larger place, and a block never moves.
constexpr std::size_t kBlockRecords = 1 << 16;
constexpr std::size_t kBlockPoints = 1 << 18;

// A record is eight bytes: the feature's kind, its block of points and
// where in the block it begins, and a symbol's number. A feature ends
// where the next in its block begins, or where the block's points end. A
// block holds kBlockPoints at least, or one feature of more: 2^20 blocks
// are two terabytes of points.
constexpr int kBeginBits = 18;
constexpr int kBlockBits = 20;
constexpr int kSymbolBits = 23;
static_assert(std::size_t{1} << kBeginBits == kBlockPoints);
// The 3 is the kind's bits, so a FeatureKind's value must stay below 8; a field that grows has to
// take its bits from another.
static_assert(3 + kBeginBits + kBlockBits + kSymbolBits == 64);

constexpr std::uint64_t Mask(int bits) { return (std::uint64_t{1} << bits) - 1; }

bool IsSymbol(FeatureKind kind) { return kind == FeatureKind::kWellSymbol || kind == FeatureKind::kPointMarker; }

}  // namespace

// From the top bit down: kind, block, begin, symbol. Block 2, begin 5 and no symbol give kind <<
// 61 | 2 << 41 | 5 << 23.
struct JobGeometry::Snapshot::Record {
  std::uint64_t bits;

  FeatureKind kind() const { return static_cast<FeatureKind>(bits >> (kBeginBits + kBlockBits + kSymbolBits)); }
  std::size_t block() const { return (bits >> (kBeginBits + kSymbolBits)) & Mask(kBlockBits); }
  std::size_t begin() const { return (bits >> kSymbolBits) & Mask(kBeginBits); }
  std::uint32_t symbol() const { return static_cast<std::uint32_t>(bits & Mask(kSymbolBits)); }
};

// All that one start of the job holds, changed only under the mutex. `points` and `used` grow
// together, an entry each per block.
struct JobGeometry::Generation {
  std::vector<std::unique_ptr<Snapshot::Record[]>> records;
  std::size_t size = 0;
  std::vector<std::unique_ptr<MapPoint[]>> points;
  std::vector<std::size_t> used;  // of each block of points
  // Only the last block takes more points, so no earlier capacity is needed.
  std::size_t last_capacity = 0;  // of the last block
  // An empty list, not null: SymbolOf copies it and a Snapshot counts it without a check.
  std::shared_ptr<const std::vector<Symbol>> symbols = std::make_shared<const std::vector<Symbol>>();
};

JobGeometry::Feature JobGeometry::Snapshot::operator[](std::size_t index) const {
  const Record record = RecordAt(index);
  const MapPoint* points = points_[record.block()] + record.begin();
  if (IsSymbol(record.kind())) return {record.kind(), {points, 1}, record.symbol()};
  // For the last feature of a block or of the snapshot. The count is the snapshot's own, so points
  // added since are not taken for this feature's. Otherwise the next record tells: begins of 5 and
  // 8 in one block make three points.
  std::size_t end = used_[record.block()];
  if (index + 1 < size_) {
    const Record next = RecordAt(index + 1);
    if (next.block() == record.block()) end = next.begin();
  }
  return {record.kind(), {points, end - record.begin()}, 0};
}

// Index 70,000 is place 4,464 of block 1.
JobGeometry::Snapshot::Record JobGeometry::Snapshot::RecordAt(std::size_t index) const {
  return records_[index / kBlockRecords][index % kBlockRecords];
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
  // Released before Keep locks again, as the mutex is not recursive. A snapshot taken in between
  // has the symbol but no feature of it yet.
  const std::lock_guard lock(mutex_);
  if (generation_->symbols->size() == Mask(kSymbolBits)) {
    // The placeholder 0 has to go, or the next feature of these codes would find it and pass for
    // one without a symbol.
    symbol_numbers_.erase(kept);
    throw std::length_error("the job draws more symbols apart than the view can tell apart");
  }
  // Snapshots share the old list and read it without the lock, so a longer copy replaces it
  // instead of growing it in place.
  auto symbols = std::make_shared<std::vector<Symbol>>(*generation_->symbols);
  symbols->push_back({kind, code, size});
  generation_->symbols = std::move(symbols);
  kept->second = static_cast<std::uint32_t>(generation_->symbols->size());
  return {kept->second, true};
}

void JobGeometry::Keep(FeatureKind kind, std::span<const MapPoint> points, std::uint32_t symbol) {
  const std::lock_guard lock(mutex_);
  Generation& kept = *generation_;
  // A feature's points lie in one block, since a Feature is a single span; what is left of the old
  // block stays unused.
  if (kept.points.empty() || kept.last_capacity - kept.used.back() < points.size()) {
    if (kept.points.size() > Mask(kBlockBits)) throw std::length_error("the job's vertices fill the view's memory");
    kept.last_capacity = std::max(kBlockPoints, points.size());
    kept.points.push_back(std::make_unique_for_overwrite<MapPoint[]>(kept.last_capacity));
    kept.used.push_back(0);
  }
  // True for the first feature too, and then after every 65,536.
  if (kept.size % kBlockRecords == 0) {
    kept.records.push_back(std::make_unique_for_overwrite<Snapshot::Record[]>(kBlockRecords));
  }
  std::size_t& used = kept.used.back();
  std::copy(points.begin(), points.end(), kept.points.back().get() + used);
  kept.records.back()[kept.size % kBlockRecords] = {
      static_cast<std::uint64_t>(kind) << (kBeginBits + kBlockBits + kSymbolBits) |
      static_cast<std::uint64_t>(kept.points.size() - 1) << (kBeginBits + kSymbolBits) |
      static_cast<std::uint64_t>(used) << kSymbolBits | symbol};
  used += points.size();
  ++kept.size;
}

void JobGeometry::StartOver() {
  symbol_numbers_.clear();
  const std::lock_guard lock(mutex_);
  // The old blocks are freed here, or with the last snapshot that holds them.
  generation_ = std::make_shared<Generation>();
  ++start_;
}

JobGeometry::Snapshot JobGeometry::Now() const {
  const std::lock_guard lock(mutex_);
  Snapshot now;
  now.owner_ = generation_;
  now.records_.reserve(generation_->records.size());
  // The pointers are copied, not the vector referred to, because the vector may move as it grows
  // while the blocks do not.
  for (const auto& block : generation_->records) now.records_.push_back(block.get());
  now.points_.reserve(generation_->points.size());
  for (const auto& block : generation_->points) now.points_.push_back(block.get());
  now.used_ = generation_->used;
  now.symbols_ = generation_->symbols;
  now.size_ = generation_->size;
  now.start_ = start_;
  return now;
}

}  // namespace carvelin
