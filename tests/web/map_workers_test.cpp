#include "web/map_workers.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "base/worker_process.h"
#include "support/process.h"
#include "support/test_support.h"
#include "web/html_report.h"

namespace covescope {

namespace {

// Twenty pockets off a ring of twenty sectors: pocket k has the entrance
// 100 + 10k off ring sector k + 1, a row of members below it, a branch,
// one-way warps inside and out, and a port, so that the maps differ in size
// and shape.
std::string pockets(std::vector<Bubble>& bubbles) {
  std::string text;
  for (int r = 1; r <= 20; ++r) {
    text += std::to_string(r) + "-" + std::to_string(r % 20 + 1) + " ";
  }
  for (int k = 0; k < 20; ++k) {
    const int e = 100 + 10 * k;
    const int depth = 2 + k % 5;
    text += " " + std::to_string(1 + k) + "-" + std::to_string(e);
    Bubble b;
    b.entrances = {static_cast<std::uint16_t>(e)};
    b.members = {static_cast<std::uint16_t>(e)};
    for (int d = 1; d <= depth; ++d) {
      text += " " + std::to_string(e + d - 1) + "-" + std::to_string(e + d);
      b.members.push_back(static_cast<std::uint16_t>(e + d));
    }
    text += " " + std::to_string(e + 1) + "-" + std::to_string(e + 8);
    text += " " + std::to_string(e + depth) + ">" + std::to_string(e + 1);
    text += " " + std::to_string(e + 8) + ">" + std::to_string((k + 5) % 20 + 1);
    b.members.push_back(static_cast<std::uint16_t>(e + 8));
    bubbles.push_back(b);
  }
  return text;
}

class MapWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    universe_ = finishedUniverse(400, pockets(bubbles_));
    for (std::size_t k = 0; k < bubbles_.size(); ++k) {
      sectorAt(universe_, bubbles_[k].members[1]).portClass = static_cast<std::uint8_t>(1 + k % 8);
    }
    BubbleFactsMaker maker(universe_, countKnownSectors(universe_));
    for (std::size_t i = 0; i < bubbles_.size(); ++i) {
      facts_.push_back(maker.make(bubbles_[i], static_cast<std::uint32_t>(i + 1)));
    }
  }
  std::string page(MapWorkers* workers) {
    HtmlOptions options;
    options.mapWorkers = workers;
    std::ostringstream out;
    writeHtmlReport(out, universe_, RunFacts{}, bubbles_, facts_, {}, options);
    return out.str();
  }

  Universe universe_;
  std::vector<Bubble> bubbles_;
  std::vector<BubbleFacts> facts_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(MapWorkersTest, ThePageIsTheSameByteForByteWithAnyNumberOfWorkers) {
  const std::string here = page(nullptr);
  EXPECT_EQ(occurrences(here, "<svg"), bubbles_.size());
  for (unsigned count : {1U, 3U, 8U}) {
    MapWorkers workers(count);
    EXPECT_EQ(workers.count(), count);
    EXPECT_EQ(page(&workers), here) << count << " workers";
    // A worker with no map left to draw was stopped; none is left waiting.
    EXPECT_EQ(workers.count(), std::min<unsigned>(count, 20));
  }
}

TEST_F(MapWorkersTest, MapsOfWorkersThatDieAreDrawnHereAndThePageStaysTheSame) {
  const std::string here = page(nullptr);
  MapWorkers workers(3);
  const std::vector<int> ids = workers.processIds();
  ASSERT_EQ(ids.size(), 3U);
  // One killed before the page, one stopped by a signal it cannot ignore.
  kill(ids[0], SIGKILL);
  kill(ids[2], SIGTERM);
  EXPECT_EQ(page(&workers), here);
  EXPECT_EQ(workers.count(), 1U);
  MapWorkers none(3);
  for (int id : none.processIds()) {
    kill(id, SIGKILL);
  }
  EXPECT_EQ(page(&none), here);
  EXPECT_EQ(none.count(), 0U);
}

TEST_F(MapWorkersTest, TheBatchGivesEachMapInItsOwnOrder) {
  // With the dealer making every graph, and with threads making them ahead
  // of it (each call then with a walk of its own).
  for (unsigned makers : {0U, 3U}) {
    SCOPED_TRACE(makers);
    MapWorkers workers(4);
    const auto make = [&](std::size_t k) {
      WarpWalk walk(universe_);
      return bubbleMapGraph(universe_, facts_[k], walk);
    };
    {
      MapBatch batch(&workers, facts_.size(), make, "dot", makers);
      for (std::size_t k = 0; k < facts_.size(); ++k) {
        const MapLayout layout = batch.take(k);
        ASSERT_TRUE(layout.svg.has_value()) << layout.error;
        EXPECT_NE(layout.svg->find("id=\"m" + std::to_string(k + 1) + "_map\""), std::string::npos);
      }
    }
    // A batch given up after its first map ends, its makers and dealer with
    // it, however far they got.
    MapBatch abandoned(&workers, facts_.size(), make, "dot", makers);
    EXPECT_TRUE(abandoned.take(0).svg.has_value());
  }
}

TEST(MapGraphTest, AGraphReadBackIsTheGraphAndDamagedBytesAreRefused) {
  MapGraph graph;
  graph.name = "bubble \"7\"";
  graph.graphAttributes = {{"id", "m7_map"}, {"rankdir", "TB"}};
  graph.nodeDefaults = {{"label", "\\N"}};
  graph.nodes = {{"10", "", {{"class", "sector entrance"}}}, {"outside 40", "", {}}};
  graph.edges = {{"10", "outside 40", {{"dir", "none"}, {"", ""}}}};
  const std::string bytes = serializeMapGraph(graph);
  const std::optional<MapGraph> back = parseMapGraph(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(mapDot(*back), mapDot(graph));
  // Cut anywhere, with a byte too many, or with a count past the end.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(parseMapGraph(bytes.substr(0, cut)).has_value()) << cut;
  }
  EXPECT_FALSE(parseMapGraph(bytes + "x").has_value());
  std::string huge = bytes;
  huge[0] = '\xFF';
  huge[3] = '\x7F';
  EXPECT_FALSE(parseMapGraph(huge).has_value());
}

// Waits up to five seconds for a child to end; false when it does not.
bool ended(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

void onSignal(int) {}

TEST(WorkerProcessTest, AWorkerHoldsNoFileOfTheParentAndTakesDefaultSignalActions) {
  struct sigaction handler {};
  handler.sa_handler = onSignal;
  sigemptyset(&handler.sa_mask);
  struct sigaction saved {};
  sigaction(SIGINT, &handler, &saved);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Above the few descriptors a worker keeps.
  const int fd = fcntl(fileno(file), F_DUPFD, 20);
  ASSERT_GE(fd, 20);
  // The worker answers each message with what it sees.
  WorkerProcess worker = startWorkerProcess([fd](int socket) {
    std::string message;
    while (receiveMessage(socket, message, 100)) {
      struct sigaction now {};
      sigaction(SIGINT, nullptr, &now);
      const bool fileOpen = fcntl(fd, F_GETFD) != -1;
      sendMessage(socket, std::string(now.sa_handler == SIG_DFL ? "default" : "handled") +
                              (fileOpen ? " file" : " no file"));
    }
  });
  sigaction(SIGINT, &saved, nullptr);
  close(fd);
  std::fclose(file);
  ASSERT_GT(worker.pid, 0);
  ASSERT_TRUE(sendMessage(worker.socket, "?"));
  std::string answer;
  ASSERT_TRUE(receiveMessage(worker.socket, answer, 100));
  EXPECT_EQ(answer, "default no file");
  const int pid = worker.pid;
  close(worker.socket);  // the end of its socket ends it
  EXPECT_TRUE(ended(pid));
}

TEST(WorkerProcessTest, EachWorkerEndsWhenItsSocketClosesWhateverOtherWorkersHold) {
  // A later worker must not hold an earlier one's socket open: it would
  // keep that one waiting for ever.
  const auto echo = [](int socket) {
    std::string message;
    while (receiveMessage(socket, message, 1000)) {
      sendMessage(socket, message);
    }
  };
  WorkerProcess first = startWorkerProcess(echo);
  WorkerProcess second = startWorkerProcess(echo);
  ASSERT_GT(first.pid, 0);
  ASSERT_GT(second.pid, 0);
  std::string answer;
  ASSERT_TRUE(sendMessage(second.socket, "ping"));
  ASSERT_TRUE(receiveMessage(second.socket, answer, 1000));
  EXPECT_EQ(answer, "ping");
  const int firstPid = first.pid;
  close(first.socket);
  EXPECT_TRUE(ended(firstPid));
  // A message longer than the reader allows is refused (the worker may be
  // gone before the sender is done, which is no SIGPIPE for the sender).
  static_cast<void>(sendMessage(second.socket, std::string(2000, 'x')));
  EXPECT_FALSE(receiveMessage(second.socket, answer, 1000));
  stopWorkerProcess(second);
  EXPECT_EQ(second.pid, -1);
  WorkerProcess gone = startWorkerProcess([](int) {});
  ASSERT_GT(gone.pid, 0);
  EXPECT_TRUE(ended(gone.pid));
  EXPECT_FALSE(sendMessage(gone.socket, std::string(1 << 20, 'x')));
  close(gone.socket);
}

// The program as a player runs it, on the bundled examples: the page from a
// run pinned to one processor (no workers) and from one on all.
TEST(MapWorkersRunTest, TheProgramsPageIsTheSameOnOneProcessorAndOnAll) {
  TempDir work;
  const std::string examples = EXAMPLES_DIR;
  const std::vector<std::string> arguments = {"/unisize:700",
                                              "/sectfile:" + examples + "/sectors.txt",
                                              "/portfile:" + examples + "/ports.txt",
                                              "/plotfile:" + examples + "/plots.txt",
                                              "/ports",
                                              "/maxent:3",
                                              "/q",
                                              "/htmlfile:page.html"};
  const auto fixedDate = [] { setenv("SOURCE_DATE_EPOCH", "86400", 1); };
  ASSERT_EQ(runProgram(COVESCAN32_PATH, arguments, work.path(), fixedDate).exitCode, 0);
  const std::string all = readFileBytes(work.file("page.html"));
  const ProcessResult one = runProgram(COVESCAN32_PATH, arguments, work.path(), [&] {
    fixedDate();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
  });
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  EXPECT_EQ(readFileBytes(work.file("page.html")), all);
  EXPECT_EQ(occurrences(all, "<svg"), occurrences(all, "<article class=\"bubble\""));
  EXPECT_GT(occurrences(all, "<svg"), 5U);
}

// Whether some child of this process is still running after up to five
// seconds; every child that ended meanwhile is reaped.
bool childrenLeft() {
  for (int i = 0; i < 500; ++i) {
    const pid_t pid = waitpid(-1, nullptr, WNOHANG);
    if (pid < 0 && errno == ECHILD) {
      return false;
    }
    if (pid == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

// Workers end with the program however it ends. This process takes in the
// program's orphans (a subreaper), so that a worker left running would be
// its child.
TEST(MapWorkersRunTest, NoWorkerOutlivesTheProgramAfterAnInterruptOrAFatalStop) {
  TempDir work;
  ASSERT_EQ(
      runProgram(COVEGEN_PATH,
                 {"--seed", "3", "--size", "65535", "--explored", "0.9", "--out", "."}, work.path())
          .exitCode,
      0);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // An interrupt once the workers are there.
  RunningProgram run = startProgram(
      COVESCAN32_PATH,
      {"/unisize:65535", "/sectfile:sectors.txt", "/portfile:ports.txt", "/plotfile:plots.txt",
       "/min:2", "/maxent:5", "/maxbub:99999", "/q", "/htmlfile:page.html"},
      work.path(), {}, 0, true);
  const std::string children =
      "/proc/" + std::to_string(run.pid) + "/task/" + std::to_string(run.pid) + "/children";
  bool workers = false;
  for (int i = 0; i < 500 && !workers; ++i) {
    workers = !readFileBytes(children).empty();
    if (!workers) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  kill(run.pid, SIGINT);
  const int interrupted = waitForProgram(run);
  close(run.output);
  close(run.errors);
  EXPECT_FALSE(childrenLeft()) << "after an interrupt";
  if (availableProcessors() > 1) {
    EXPECT_TRUE(workers);
    EXPECT_EQ(interrupted, 1);
  }
  // A fatal stop after the workers started: a capture that is not there.
  const ProcessResult stopped = runProgram(
      COVESCAN32_PATH, {"/unisize:65535", "/sectfile:missing.txt", "/q", "/htmlfile:page.html"},
      work.path());
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_FALSE(childrenLeft()) << "after a fatal stop";
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace

}  // namespace covescope
