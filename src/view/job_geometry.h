#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/map_point.h"
#include "readers/feature_count.h"
#include "readers/job.h"

namespace carvelin {

// The features of the job as the view has read them, kept once for all
// that serve them (the drawing every page is sent, the findings of the
// job's check, the attributes' keys and profiles, the features service):
// each its kind, its vertices as the job's floats (a plotter's pen path in
// its plotter units, as the file has it), and a well symbol's or point
// marker's symbol. A million features cost their vertices' bytes and
// eight more each. The one thread that reads the job adds to it; any
// thread reads a Snapshot, which stands as it was taken while features are
// added after it and after the job starts over, for as long as it is kept.
class JobGeometry {
 public:
  // What a well symbol or point marker is drawn as: its kind and its
  // catalogue codes. A well symbol of a kind and size that a later
  // definition block draws anew is another symbol, so that each symbol is
  // drawn one way; symbols are numbered from 1 in the order of the first
  // feature of each.
  struct Symbol {
    FeatureKind kind;
    std::string code;
    std::string size;
  };

  struct Feature {
    FeatureKind kind;
    std::span<const MapPoint> points;  // a symbol's one point: where it is placed
    std::uint32_t symbol;              // 0 unless a well symbol or point marker
  };

  class Snapshot {
   public:
    // The features, in file order: the one at `index` is feature index + 1.
    std::size_t size() const { return size_; }
    Feature operator[](std::size_t index) const;
    // Of 1 to symbols().
    const Symbol& symbol(std::uint32_t number) const { return (*symbols_)[number - 1]; }
    std::size_t symbols() const { return symbols_->size(); }
    // Which start of the job the features are of: one after another, from 1.
    std::uint64_t start() const { return start_; }

   private:
    friend class JobGeometry;
    struct Record;
    Record RecordAt(std::size_t index) const;

    std::shared_ptr<const void> owner_;  // keeps the blocks
    std::vector<const Record*> records_;
    std::vector<const MapPoint*> points_;
    std::vector<std::size_t> used_;  // of each block of points
    std::shared_ptr<const std::vector<Symbol>> symbols_;
    std::size_t size_ = 0;
    std::uint64_t start_ = 0;
  };

  JobGeometry();
  JobGeometry(const JobGeometry&) = delete;
  JobGeometry& operator=(const JobGeometry&) = delete;

  // From the thread that reads the job. A definition block is no feature
  // and adds none; Add says which symbol a well symbol or point marker is
  // drawn as, and whether it is the first feature of it. Throws
  // std::length_error for a job beyond what a feature's eight bytes can
  // tell (two terabytes of vertices, 8,388,607 symbols), and then keeps
  // nothing of the feature.
  struct Added {
    std::uint32_t symbol = 0;
    bool new_symbol = false;
  };
  Added Add(const JobFeature& feature);
  void StartOver();

  // From any thread.
  Snapshot Now() const;

 private:
  struct Generation;
  // A new symbol's number, or the number it has.
  Added SymbolOf(FeatureKind kind, const std::string& code, const std::string& size);
  void Keep(FeatureKind kind, std::span<const MapPoint> points, std::uint32_t symbol);

  mutable std::mutex mutex_;
  std::shared_ptr<Generation> generation_;
  std::uint64_t start_ = 1;
  // The reading thread's own: the symbol each kind and codes are drawn as now.
  std::map<std::tuple<FeatureKind, std::string, std::string>, std::uint32_t> symbol_numbers_;
};

}  // namespace carvelin
