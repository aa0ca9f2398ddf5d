#include "web/map_workers.h"

#include <algorithm>
#include <utility>

namespace covescope {

namespace {

// No map of a page comes near this: 300 sectors draw in well under a
// megabyte of SVG. A length past it is a damaged message.
constexpr std::size_t MESSAGE_LIMIT = std::size_t{256} << 20;

// A request: the layout engine, then the serialized graph. An answer: 'S'
// and the SVG, or 'F' and Graphviz's last error.
std::string request(const std::string& engine, const MapGraph& graph) {
  std::string message;
  const std::uint32_t length = static_cast<std::uint32_t>(engine.size());
  for (int i = 0; i < 4; ++i) {
    message.push_back(static_cast<char>((length >> (8 * i)) & 0xFFU));
  }
  message += engine;
  message += serializeMapGraph(graph);
  return message;
}

std::string answer(const MapLayout& layout) {
  return layout.svg ? "S" + *layout.svg : "F" + layout.error;
}

std::optional<MapLayout> layoutOf(const std::string& message) {
  if (message.empty() || (message[0] != 'S' && message[0] != 'F')) {
    return std::nullopt;
  }
  MapLayout layout;
  if (message[0] == 'S') {
    layout.svg = message.substr(1);
  } else {
    layout.error = message.substr(1);
  }
  return layout;
}

MapLayout layOut(MapRenderer& renderer, MapGraph& graph) {
  MapLayout layout;
  layout.svg = renderer.render(graph);
  layout.error = renderer.lastError();
  return layout;
}

// A worker's renderer, made again when a request names another engine.
class WorkerRenderer {
 public:
  MapRenderer& forEngine(const std::string& engine) {
    if (!renderer_ || engine != engine_) {
      renderer_.reset();
      renderer_ = std::make_unique<MapRenderer>(engine);
      engine_ = engine;
    }
    return *renderer_;
  }

 private:
  std::unique_ptr<MapRenderer> renderer_;
  std::string engine_;
};

// A map of one sector in the page's style: drawing it loads Graphviz's
// plugins and the fonts the maps use.
MapGraph warmUpGraph() {
  MapGraph graph;
  graph.name = "warm-up";
  graph.nodeDefaults = {{"shape", "box"}, {"fontname", "Helvetica"}, {"fontsize", "11"}};
  graph.nodes.push_back({"1", "", {}});
  return graph;
}

void serve(int socket) {
  WorkerRenderer renderers;
  MapGraph warmUp = warmUpGraph();
  renderers.forEngine("dot").render(warmUp);
  std::string message;
  while (receiveMessage(socket, message, MESSAGE_LIMIT)) {
    MapLayout layout;
    std::uint32_t length = 0;
    if (message.size() >= 4) {
      for (int i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(message[i])) << (8 * i);
      }
    }
    std::optional<MapGraph> graph;
    if (message.size() >= 4 && length <= message.size() - 4) {
      graph = parseMapGraph(std::string_view(message).substr(4 + length));
    }
    if (graph) {
      layout = layOut(renderers.forEngine(message.substr(4, length)), *graph);
    } else {
      layout.error = "the map reached its worker damaged";
    }
    if (!sendMessage(socket, answer(layout))) {
      return;
    }
  }
}

}  // namespace

MapWorkers::MapWorkers(unsigned count) {
  if (count > 0) {
    loadMapRenderer();  // once, here, rather than in every worker
  }
  for (unsigned i = 0; i < count; ++i) {
    WorkerProcess worker = startWorkerProcess(serve);
    if (worker.pid < 0) {
      break;  // the system refuses more: the ones started share the work
    }
    workers_.push_back(worker);
  }
}

MapWorkers::~MapWorkers() { keep(0); }

unsigned MapWorkers::count() const { return static_cast<unsigned>(workers_.size()); }

std::vector<int> MapWorkers::processIds() const {
  std::vector<int> ids;
  for (const WorkerProcess& w : workers_) {
    ids.push_back(w.pid);
  }
  return ids;
}

void MapWorkers::keep(unsigned n) {
  while (workers_.size() > n) {
    stopWorkerProcess(workers_.back());
    workers_.pop_back();
  }
}

struct MapBatch::State {
  MapWorkers* workers = nullptr;
  std::size_t count = 0;
  std::function<MapGraph(std::size_t)> make;
  std::string engine;
  std::unique_ptr<MapRenderer> local;  // made when this process draws a map
  std::vector<std::optional<MapLayout>> done;
  std::size_t next = 0;           // the first map not handed out yet
  std::vector<std::size_t> busy;  // per worker, the map it draws; count when free

  MapLayout drawHere(std::size_t k) {
    if (!local) {
      local = std::make_unique<MapRenderer>(engine);
    }
    MapGraph graph = make(k);
    return layOut(*local, graph);
  }

  // A worker that failed: stopped, its map drawn here.
  void lose(std::size_t w) {
    std::vector<WorkerProcess>& all = workers->workers_;
    const std::size_t k = busy[w];
    stopWorkerProcess(all[w]);
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(w));
    busy.erase(busy.begin() + static_cast<std::ptrdiff_t>(w));
    if (k < count) {
      done[k] = drawHere(k);
    }
  }

  // Hands the next maps to the free workers.
  void handOut() {
    std::vector<WorkerProcess>& all = workers->workers_;
    for (std::size_t w = 0; w < all.size() && next < count;) {
      if (busy[w] != count) {
        ++w;
        continue;
      }
      busy[w] = next;
      if (!sendMessage(all[w].socket, request(engine, make(next)))) {
        lose(w);  // draws map `next` here
        ++next;
        continue;
      }
      ++next;
      ++w;
    }
  }

  // Reads the answers that have come in.
  void collect() {
    std::vector<WorkerProcess>& all = workers->workers_;
    std::vector<int> sockets;
    std::vector<std::size_t> owners;
    for (std::size_t w = 0; w < all.size(); ++w) {
      if (busy[w] != count) {
        sockets.push_back(all[w].socket);
        owners.push_back(w);
      }
    }
    if (sockets.empty()) {
      return;
    }
    const std::vector<std::size_t> ready = waitReadable(sockets);
    // From the last so that losing a worker keeps the others' indexes.
    for (std::size_t r = ready.size(); r-- > 0;) {
      const std::size_t w = owners[ready[r]];
      std::string message;
      std::optional<MapLayout> layout;
      if (receiveMessage(all[w].socket, message, MESSAGE_LIMIT)) {
        layout = layoutOf(message);
      }
      if (!layout) {
        lose(w);
        continue;
      }
      done[busy[w]] = std::move(layout);
      busy[w] = count;
    }
  }

  bool anyWorker() const { return workers != nullptr && !workers->workers_.empty(); }
};

MapBatch::MapBatch(MapWorkers* workers, std::size_t count,
                   std::function<MapGraph(std::size_t)> make, std::string layoutEngine)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.workers = workers;
  s.count = count;
  s.make = std::move(make);
  s.engine = std::move(layoutEngine);
  s.done.resize(count);
  if (workers != nullptr) {
    // A worker with no map to draw is stopped now.
    workers->keep(static_cast<unsigned>(std::min<std::size_t>(workers->count(), count)));
    s.busy.assign(workers->count(), count);
  }
}

MapBatch::~MapBatch() = default;

MapLayout MapBatch::take(std::size_t k) {
  State& s = *state_;
  while (!s.done[k]) {
    if (!s.anyWorker()) {
      // Whatever no worker drew, up to k, is drawn here.
      for (; s.next <= k; ++s.next) {
        s.done[s.next] = s.drawHere(s.next);
      }
      break;
    }
    s.handOut();
    if (!s.done[k]) {
      s.collect();
    }
  }
  MapLayout layout = std::move(*s.done[k]);
  s.done[k].reset();
  return layout;
}

}  // namespace covescope
