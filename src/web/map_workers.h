// The maps of a page laid out side by side in worker processes.
//
// Graphviz keeps global state and is not thread-safe, so maps are laid out
// in processes, each with its own Graphviz context: MapWorkers are forked
// early in the run, while the process is small, and wait on their sockets;
// when the page is written, a MapBatch hands each worker the next graphs
// (serialized) and reads back their SVG, and the page takes the maps in its
// own order. A map comes out the same whichever process draws it, so the page is
// the same byte for byte with any number of workers, or none (the maps are
// then drawn in this process).
//
// A worker that cannot be started is left out; one that dies (or sends what
// is not an answer) leaves its map, and whatever is left once none is alive,
// to this process. Workers end with the MapWorkers that started them, and
// with this process however it ends: see worker_process.h.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/worker_process.h"
#include "web/bubble_map.h"

namespace covescope {

class MapWorkers {
 public:
  // Starts up to count workers (none for 0); each makes its Graphviz context
  // and draws a small map at once, so that loading the fonts is done before
  // the page needs it.
  explicit MapWorkers(unsigned count);
  ~MapWorkers();
  MapWorkers(const MapWorkers&) = delete;
  MapWorkers& operator=(const MapWorkers&) = delete;

  // Workers still running.
  unsigned count() const;
  // Stops every worker past the first n.
  void keep(unsigned n);
  // The workers' process ids, as the system knows them.
  std::vector<int> processIds() const;

 private:
  friend class MapBatch;
  std::vector<WorkerProcess> workers_;
};

// A map laid out, or the error Graphviz gave when it could not.
struct MapLayout {
  std::optional<std::string> svg;  // the <svg> element, as MapRenderer::render gives it
  std::string error;               // MapRenderer::lastError of the layout
};

// Lays out `count` graphs made by make(k), with the layout engine given (see
// MapRenderer). With workers, a thread of the batch's own (the dealer) hands
// the graphs out as the batch is made, keeping each worker a few maps ahead,
// and reads the maps back, while the caller writes; every Graphviz call of
// this process is made on the dealer (a map a lost worker leaves is drawn
// there). The dealer makes the graphs itself, or with makerThreads > 0 that
// many threads of the batch's own make them ahead of it (and the dealer
// helps them when the next one is not ready), so that making them is not
// what the workers wait for; make() must then be safe to call on several
// threads at once. workers may be null (or have none running): the maps are
// then drawn here, one by one, as take() asks.
class MapBatch {
 public:
  MapBatch(MapWorkers* workers, std::size_t count, std::function<MapGraph(std::size_t)> make,
           std::string layoutEngine, unsigned makerThreads = 0);
  ~MapBatch();
  MapBatch(const MapBatch&) = delete;
  MapBatch& operator=(const MapBatch&) = delete;

  // The k-th map. Requires: k < count, each k taken once, in ascending order.
  MapLayout take(std::size_t k);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace covescope
