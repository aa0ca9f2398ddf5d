#include "web/map_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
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
  // Every socket closed first, then each worker waited for: the workers
  // end side by side rather than one after the other.
  for (std::size_t w = n; w < workers_.size(); ++w) {
    closeWorkerSocket(workers_[w]);
  }
  while (workers_.size() > n) {
    stopWorkerProcess(workers_.back());
    workers_.pop_back();
  }
}

// How far ahead each worker is given maps: a few, so that it never waits for
// this process between two (this process writes the page meanwhile), and
// never more request bytes than a socket holds, so that a send here never
// waits for a worker that is itself waiting to send its answers.
constexpr std::size_t QUEUED_MAPS = 8;
constexpr std::size_t QUEUED_BYTES = std::size_t{64} << 10;

struct MapBatch::State {
  MapWorkers* workers = nullptr;
  std::size_t count = 0;
  std::function<MapGraph(std::size_t)> make;
  std::string engine;
  std::unique_ptr<MapRenderer> local;  // made when this process draws a map
  // The maps laid out and not taken yet; with a dealer, guarded by `lock`.
  std::vector<std::optional<MapLayout>> done;
  std::mutex lock;
  std::condition_variable finished;  // a map is done
  std::thread dealer;                // hands the maps out and reads them back, with workers
  std::atomic<bool> stop{false};     // the batch is going: the dealer and the makers stop
  std::size_t next = 0;              // the first map not handed out yet
  std::string nextRequest;           // its request, when made and not sent yet
  // With makers: the requests made ahead of the dealer, in map order, each
  // taken (and emptied) by the dealer when its map is handed out; a map is
  // claimed from `toMake` by whichever thread makes it.
  std::vector<std::thread> makers;
  std::atomic<std::size_t> toMake{0};
  std::vector<std::string> made;  // guarded by madeLock
  std::vector<char> isMade;       // guarded by madeLock
  std::mutex madeLock;
  std::condition_variable madeOne;
  // Per worker, the maps it was given and has not answered, oldest first
  // (it answers in that order), and the bytes of their requests.
  std::vector<std::deque<std::pair<std::size_t, std::size_t>>> queued;
  std::vector<std::size_t> queuedBytes;

  MapLayout drawHere(std::size_t k) {
    if (!local) {
      local = std::make_unique<MapRenderer>(engine);
    }
    MapGraph graph = make(k);
    return layOut(*local, graph);
  }

  // Makes the request of the next map nobody has claimed; false when every
  // map is claimed (or the batch is going). A map claimed is always made:
  // the dealer may be waiting for it.
  bool makeOne() {
    if (stop) {
      return false;
    }
    const std::size_t k = toMake++;
    if (k >= count) {
      return false;
    }
    std::string message = request(engine, make(k));
    {
      const std::lock_guard<std::mutex> guard(madeLock);
      made[k] = std::move(message);
      isMade[k] = 1;
    }
    madeOne.notify_all();
    return true;
  }

  // A maker's work: requests made in map order until every map is claimed.
  void makeAhead() {
    while (makeOne()) {
    }
  }

  // The request of map k: made here without makers; with them, theirs, or
  // made here meanwhile (any map: each made one is one less to wait for).
  std::string requestFor(std::size_t k) {
    if (makers.empty()) {
      return request(engine, make(k));
    }
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(madeLock);
        if (isMade[k] != 0) {
          return std::move(made[k]);
        }
      }
      if (!makeOne()) {
        if (toMake <= k) {
          return request(engine, make(k));  // the batch is going: nobody claimed it
        }
        std::unique_lock<std::mutex> guard(madeLock);
        madeOne.wait(guard, [this, k] { return isMade[k] != 0; });
        return std::move(made[k]);
      }
    }
  }

  // A worker that failed: stopped, the maps it had drawn here.
  void lose(std::size_t w) {
    std::vector<WorkerProcess>& all = workers->workers_;
    const std::deque<std::pair<std::size_t, std::size_t>> maps = std::move(queued[w]);
    stopWorkerProcess(all[w]);
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(w));
    queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(w));
    queuedBytes.erase(queuedBytes.begin() + static_cast<std::ptrdiff_t>(w));
    for (const auto& [k, bytes] : maps) {
      finish(k, drawHere(k));
    }
  }

  void finish(std::size_t k, MapLayout layout) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      done[k] = std::move(layout);
    }
    finished.notify_all();
  }

  // The dealer's work: every map handed out and read back, or drawn here
  // once no worker is left; all of Graphviz in this process then runs on
  // the dealer's thread alone.
  void deal() {
    while (!stop) {
      if (!anyWorker()) {
        nextRequest.clear();
        for (; next < count && !stop; ++next) {
          finish(next, drawHere(next));
        }
        return;
      }
      handOut();
      bool waiting = false;
      for (const auto& q : queued) {
        waiting = waiting || !q.empty();
      }
      if (!waiting && next >= count) {
        return;
      }
      collect();
    }
  }

  // Gives worker w the next map when it has room for its request; false
  // when it has none (or was lost).
  bool give(std::size_t w) {
    if (nextRequest.empty()) {
      nextRequest = requestFor(next);
    }
    const std::size_t bytes = nextRequest.size();
    if (queued[w].size() >= QUEUED_MAPS ||
        (!queued[w].empty() && queuedBytes[w] + bytes > QUEUED_BYTES)) {
      return false;
    }
    queued[w].emplace_back(next, bytes);
    queuedBytes[w] += bytes;
    ++next;
    const bool sent = sendMessage(workers->workers_[w].socket, nextRequest);
    nextRequest.clear();
    if (!sent) {
      lose(w);  // draws its maps here, this one among them
      return false;
    }
    return true;
  }

  // Hands the next maps out, one to each worker with room in turn, until
  // every worker is full or none is left.
  void handOut() {
    bool given = true;
    while (given && next < count && anyWorker()) {
      given = false;
      for (std::size_t w = 0; w < queued.size() && next < count; ++w) {
        const std::size_t workersBefore = queued.size();
        if (give(w)) {
          given = true;
        } else if (queued.size() != workersBefore) {
          given = true;  // worker w was lost: the one now at w is next
          --w;
        }
      }
    }
  }

  // Reads one answer from each worker that has one in.
  void collect() {
    std::vector<WorkerProcess>& all = workers->workers_;
    std::vector<int> sockets;
    std::vector<std::size_t> owners;
    for (std::size_t w = 0; w < all.size(); ++w) {
      if (!queued[w].empty()) {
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
      const auto [k, bytes] = queued[w].front();
      queued[w].pop_front();
      queuedBytes[w] -= bytes;
      finish(k, std::move(*layout));
    }
  }

  bool anyWorker() const { return workers != nullptr && !workers->workers_.empty(); }
};

MapBatch::MapBatch(MapWorkers* workers, std::size_t count,
                   std::function<MapGraph(std::size_t)> make, std::string layoutEngine,
                   unsigned makerThreads)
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
    s.queued.resize(workers->count());
    s.queuedBytes.assign(workers->count(), 0);
    // The workers start at once, fed by a thread of their own, while the
    // caller writes: making each graph and sending it is then off the
    // caller's path.
    if (s.anyWorker() && count > 0) {
      s.made.resize(count);
      s.isMade.assign(count, 0);
      for (unsigned m = 0; m < makerThreads && m < count; ++m) {
        try {
          s.makers.emplace_back([&s] { s.makeAhead(); });
        } catch (const std::system_error&) {
          break;  // the system gives no more: the dealer makes the rest
        }
      }
      s.dealer = std::thread([&s] { s.deal(); });
    }
  }
}

MapBatch::~MapBatch() {
  State& s = *state_;
  s.stop = true;
  if (s.dealer.joinable()) {
    s.dealer.join();
  }
  for (std::thread& maker : s.makers) {
    maker.join();
  }
}

MapLayout MapBatch::take(std::size_t k) {
  State& s = *state_;
  std::optional<MapLayout> layout;
  if (s.dealer.joinable()) {
    std::unique_lock<std::mutex> guard(s.lock);
    s.finished.wait(guard, [&s, k] { return s.done[k].has_value(); });
    layout.swap(s.done[k]);
  } else {
    // No worker: each map is drawn here when it is due.
    for (; s.next <= k; ++s.next) {
      s.done[s.next] = s.drawHere(s.next);
    }
    layout.swap(s.done[k]);
  }
  return std::move(*layout);
}

}  // namespace covescope
